// kernelcheck: reads each kernel named on standard input as the application
// will, reporting on standard output as it goes (see kernelprobe.h), so that
// a file that stops or stalls the toolkit names itself by the last "begin",
// and a file a text kernel names by the last "within".
#include "kernelprobe.h"

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string hexEncode(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

} // namespace

int main(int argc, char** argv)
{
    // A file can keep the toolkit looping for ever: should the application
    // go while this program is on such a file, nothing is left running.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::vector<std::string> lines;
    for (std::string line; std::getline(std::cin, line);)
        lines.push_back(line);

    kernelprobe::quietToolkit();
    // "--leapseconds <path in hexadecimal digits>": the leapseconds kernel
    // the files are loaded with, used once it passes the check itself.
    if (argc == 3 && std::string(argv[1]) == "--leapseconds") {
        bool ok = false;
        const std::string leapseconds = kernelprobe::hexDecode(argv[2], &ok);
        if (ok && kernelprobe::probeKernel(leapseconds).empty())
            kernelprobe::useLeapseconds(leapseconds);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::printf("begin %zu\n", i);
        std::fflush(stdout);
        bool ok = false;
        const std::string path = kernelprobe::hexDecode(lines[i], &ok);
        const auto within = [i](const std::string& file, const std::string& where) {
            std::printf("within %zu %s %s\n", i, hexEncode(file).c_str(), hexEncode(where).c_str());
            std::fflush(stdout);
        };
        std::string failure =
            ok ? kernelprobe::probeKernel(path, within) : std::string("the path did not arrive whole");
        for (char& c : failure) {
            if (c == '\n' || c == '\r')
                c = ' ';
        }
        if (failure.empty())
            std::printf("ok %zu\n", i);
        else
            std::printf("fail %zu %s\n", i, failure.c_str());
        std::fflush(stdout);
    }
    return 0;
}
