// Replaces one file as the application does, for a test that runs it under
// a preloaded library:  replacefilerun PATH TEXT
// Prints "replaced" or "refused: " and the message; exits 0 or 1.
#include <cstdio>

#include "replacefile.h"

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: replacefilerun PATH TEXT\n");
        return 2;
    }
    QString error;
    if (replaceFile(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]), &error)) {
        std::printf("replaced\n");
        return 0;
    }
    std::printf("refused: %s\n", error.toLocal8Bit().constData());
    return 1;
}
