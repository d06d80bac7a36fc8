/*
 * Passes the arguments after the program name to runMsopck, reporting on stdout.
 */
#include <iostream>

#include "msopckrun.h"

int main(int argc, char* argv[])
{
    return kernelutilities::runMsopck(std::vector<std::string>(argv + 1, argv + argc), std::cout);
}
