#include "replacefile.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary is "." + name + ".part" + the process id in seven digits
// (Linux's largest process id has seven), so a later write of the same file
// knows a leftover of a run that was killed for what it is.
constexpr std::size_t pidDigits = 7;

std::string temporaryPrefix(const std::string& name)
{
    return "." + name + ".part";
}

std::string paddedPid(long pid)
{
    std::string digits = std::to_string(pid);
    if (digits.size() < pidDigits)
        digits.insert(0, pidDigits - digits.size(), '0');
    return digits;
}

bool processAlive(long pid)
{
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Removes temporaries of this same file left by writes whose process is gone
// (killed with a signal no program can catch); every other file stays.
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
        if (pid == static_cast<long>(::getpid()) || processAlive(pid))
            continue;
        const std::string path = folder + entryName;
        struct stat info;
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

// The system's words for an error, with what a file-size limit is: a write
// past it fails with "File too large" alone, which does not say that the
// limit is the process's and not the disk's.
QString cause(int error)
{
    QString why = QString::fromLocal8Bit(std::strerror(error));
    if (error == EFBIG) {
        struct rlimit limit = {};
        why += ": the file outgrows the size limit for files this program runs under (ulimit -f)";
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            const auto bytes = static_cast<unsigned long long>(limit.rlim_cur);
            why += QString(", %1 %2").arg(bytes).arg(bytes == 1 ? "byte" : "bytes");
        }
    }
    return why;
}

bool failWith(QString* error, const QString& path, const QString& step, int errorNumber)
{
    if (error)
        *error = path + ": " + step + cause(errorNumber);
    return false;
}

bool writeAll(int fd, const char* next, std::size_t left)
{
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

void ignoreFileSizeSignal()
{
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

bool replaceFile(const QString& path, const QByteArray& bytes, QString* error)
{
    const std::string target = QFile::encodeName(path).toStdString();
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty())
        return failWith(error, path, QString(), EISDIR);
    removeStaleTemporaries(folder, name);
    const std::string temporary = folder + temporaryPrefix(name) + paddedPid(::getpid());
    ::unlink(temporary.c_str()); // a leftover of a killed run with this same process id

    // QSaveFile would do the same steps but drops the errors of the flush to
    // disk and of the close, which is where a network file system reports a
    // failed write: so plain system calls, each checked.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return failWith(error, path, QString(), errno);
    // A replaced file keeps its permissions; a link is replaced by the file
    // itself, and its target left as it is.
    struct stat old;
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    const auto abandon = [&](const char* step, int errorNumber) {
        ::unlink(temporary.c_str());
        return failWith(error, path, step, errorNumber);
    };
    if (!writeAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
        const int errorNumber = errno;
        ::close(fd);
        return abandon("", errorNumber);
    }
    if (::fsync(fd) != 0) {
        const int errorNumber = errno;
        ::close(fd);
        return abandon("the data could not be flushed to the disk: ", errorNumber);
    }
    if (::close(fd) != 0)
        return abandon("the file could not be closed: ", errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return abandon("the finished file could not be given its name: ", errno);
    return true;
}
