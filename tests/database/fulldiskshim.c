/* Loaded with LD_PRELOAD: a disk that fills during a run. Writes to the files
 * whose paths begin with QUILL_FULL_DISK_PREFIX (a database and its journal)
 * are counted; from the QUILL_FULL_DISK_AFTER-th on, every one that would
 * make its file longer fails with ENOSPC, as on a full disk, while writes
 * within a file's length still go through; once such a file is deleted (the
 * journal, as SQLite rolls back) its room is free again and writes go
 * through until the run ends. Without QUILL_FULL_DISK_AFTER
 * nothing fails. At exit the count is printed to stderr ("writes: N"), so
 * that a test can learn how many writes a whole run makes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "../support/fdpath.h"

static long counted = 0;
static int roomAgain = 0;

static int watched(int fd)
{
    return fdPathStartsWith(fd, getenv("QUILL_FULL_DISK_PREFIX"));
}

/* True when this write is to fail: a watched file, past the set count, and
 * the write would reach beyond the file's end. */
static int refused(int fd, off_t offset, size_t count)
{
    if (!watched(fd))
        return 0;
    ++counted;
    const char* after = getenv("QUILL_FULL_DISK_AFTER");
    if (!after || !*after || counted < atol(after) || roomAgain)
        return 0;
    struct stat st;
    if (fstat(fd, &st) != 0)
        return 0;
    return offset + (off_t)count > st.st_size;
}

ssize_t write(int fd, const void* buffer, size_t count)
{
    ssize_t (*real)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (watched(fd) && refused(fd, lseek(fd, 0, SEEK_CUR), count)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, buffer, count);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    ssize_t (*real)(int, const void*, size_t, off_t) =
        (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    if (refused(fd, offset, count)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset)
{
    ssize_t (*real)(int, const void*, size_t, off64_t) =
        (ssize_t(*)(int, const void*, size_t, off64_t))dlsym(RTLD_NEXT, "pwrite64");
    if (refused(fd, (off_t)offset, count)) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, buffer, count, offset);
}

int unlink(const char* path)
{
    int (*real)(const char*) = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    const char* prefix = getenv("QUILL_FULL_DISK_PREFIX");
    const char* after = getenv("QUILL_FULL_DISK_AFTER");
    const int result = real(path);
    if (result == 0 && prefix && *prefix && after && *after && counted >= atol(after)
        && strncmp(path, prefix, strlen(prefix)) == 0)
        roomAgain = 1;
    return result;
}

__attribute__((destructor)) static void report(void)
{
    const char* prefix = getenv("QUILL_FULL_DISK_PREFIX");
    if (prefix && *prefix)
        fprintf(stderr, "writes: %ld\n", counted);
}
