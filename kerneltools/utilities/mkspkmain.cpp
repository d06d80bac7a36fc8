#include <csignal>
#include <iostream>

#include "mkspkrun.h"

int main(int argc, char* argv[])
{
    // Under a file-size limit (ulimit -f) a write past it would end the
    // program unexplained, its temporary left behind; ignored, the write
    // fails with EFBIG, which the program names and cleans up after.
    std::signal(SIGXFSZ, SIG_IGN);
    return kernelutilities::runMkspk(std::vector<std::string>(argv + 1, argv + argc), std::cout);
}
