/*
 * Builds the per-process temporary name for a file and clears leftovers of killed runs.
 * temporaryPath joins a fixed prefix to the zero-padded process id. removeStaleTemporaries scans
 * the folder for names of exactly that shape whose process is gone. clearedTemporaryPath runs that
 * scan and then unlinks this process's own path before returning it.
 */
#include "filetemporaries.h"

#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace filetemporaries {

namespace {

std::string temporaryPrefix(const std::string& name)
{
    return "." + name + ".part";
}

std::string paddedPid(long pid)
{
    std::string digits = std::to_string(pid);
    // For example, name "a.fits" and process 42 give ".a.fits.part0000042", so a short id still
    // gives the fixed length the scan tests.
    if (digits.size() < pidDigits)
        digits.insert(0, pidDigits - digits.size(), '0');
    return digits;
}

// Whether a process of that id runs: one that does not can own no temporary.
bool processAlive(long pid)
{
    // Signal 0 only probes the id; EPERM means the process exists under another user, so it still
    // counts as alive.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

} // namespace

std::string temporaryPath(const std::string& folder, const std::string& name)
{
    return folder + temporaryPrefix(name) + paddedPid(::getpid());
}

void removeStaleTemporaries(const std::string& folder, const std::string& name)
{
    const std::string prefix = temporaryPrefix(name);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (entryName.size() != prefix.size() + pidDigits || entryName.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string digits = entryName.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const long pid = std::strtol(digits.c_str(), nullptr, 10);
        // This process's own name is skipped here; clearedTemporaryPath unlinks it directly.
        if (pid == static_cast<long>(::getpid()) || processAlive(pid))
            continue;
        const std::string path = folder + entryName;
        struct stat info;
        // lstat looks at the entry itself, so a symbolic link fails S_ISREG and is kept.
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

std::string clearedTemporaryPath(const std::string& folder, const std::string& name)
{
    removeStaleTemporaries(folder, name);
    const std::string temporary = temporaryPath(folder, name);
    ::unlink(temporary.c_str());
    return temporary;
}

} // namespace filetemporaries
