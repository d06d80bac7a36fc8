// Holds a kernel half-written, as mkspk and msopck do while they write one:
// opens the temporary file through the toolkit, prints its path and waits
// for a line on standard input. A test stops it there with a signal.
//
//   pendingkernelholder OUTPUT

#include <iostream>
#include <string>

#include "spicetoolkit.h"
#include "utilitysupport.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: pendingkernelholder OUTPUT\n";
        return 2;
    }
    kernelutilities::useReturnAction();
    kernelutilities::PendingKernel kernel(argv[1]);
    SpiceInt handle = -1;
    spkopn_c(kernel.temporaryPath().c_str(), "held", 0, &handle);
    if (failed_c()) {
        std::cerr << "cannot open " << kernel.temporaryPath() << "\n";
        return 1;
    }
    kernel.setHandle(handle);
    std::cout << kernel.temporaryPath() << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return 0;
}
