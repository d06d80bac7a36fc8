#ifndef FDPATH_H
#define FDPATH_H

/* For the tests' preloaded shims: whether the file open on `fd` lies under
 * `prefix`, read from the descriptor's link in /proc, so that a shim fails
 * only the files its test names and passes every other one through. */

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static inline int fdPathStartsWith(int fd, const char* prefix)
{
    if (!prefix || !*prefix)
        return 0;
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0)
        return 0;
    path[n] = '\0';
    return strncmp(path, prefix, strlen(prefix)) == 0;
}

#endif
