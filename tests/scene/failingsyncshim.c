/* Loaded with LD_PRELOAD: fsync, fdatasync and close fail with EIO for the
 * files under the folder named by QUILL_FAIL_SYNC_IN, as a network file
 * system's late refusal of a write would (QUILL_FAIL_ONLY=close leaves fsync
 * alone). Every other file is passed through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "../support/fdpath.h"

static int marked(int fd, const char* call)
{
    const char* only = getenv("QUILL_FAIL_ONLY");
    if (only && *only && strcmp(only, call) != 0)
        return 0;
    return fdPathStartsWith(fd, getenv("QUILL_FAIL_SYNC_IN"));
}

int fsync(int fd)
{
    if (marked(fd, "fsync")) {
        errno = EIO;
        return -1;
    }
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return real(fd);
}

int fdatasync(int fd)
{
    if (marked(fd, "fsync")) {
        errno = EIO;
        return -1;
    }
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    return real(fd);
}

int close(int fd)
{
    const int fail = marked(fd, "close");
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "close");
    const int result = real(fd);
    if (fail && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}
