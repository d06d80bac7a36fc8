#include "replacefile.h"

#include "filetemporaries.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    const std::string temporary = filetemporaries::clearedTemporaryPath(folder, name);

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
