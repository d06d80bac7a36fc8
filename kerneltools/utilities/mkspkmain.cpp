#include <iostream>

#include "mkspkrun.h"

int main(int argc, char* argv[])
{
    return kernelutilities::runMkspk(std::vector<std::string>(argv + 1, argv + argc), std::cout);
}
