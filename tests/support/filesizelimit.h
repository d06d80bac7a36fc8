#ifndef FILESIZELIMIT_H
#define FILESIZELIMIT_H

// A write that fails part-way, as on a disk that fills, without root: the
// write runs in a child process whose files cannot grow past a limit
// (RLIMIT_FSIZE), with SIGXFSZ ignored so that the write past it fails with
// EFBIG instead of ending the child. For GoogleTest suites.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace filesizelimit {

struct Outcome
{
    bool ran = false;       // the child ran the write and reported back
    bool succeeded = false; // what the write returned
    QString message;        // the error it gave
};

// The system's words for a write past the limit.
inline QString limitReason() { return QString::fromLocal8Bit(std::strerror(EFBIG)); }

// Limits the files of this process (a child's, once forked) to `limitBytes`,
// SIGXFSZ ignored; false when the limit could not be set.
inline bool limitFileSize(rlim_t limitBytes)
{
    const rlimit limit{limitBytes, limitBytes};
    signal(SIGXFSZ, SIG_IGN);
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// With `shellSignal`, SIGXFSZ keeps its default action in the child, as under
// an ordinary shell's ulimit -f: `write` must do what the process it stands
// for does at its start to live through a write past the limit.
inline Outcome writeWithLimit(rlim_t limitBytes, const std::function<bool(QString*)>& write, bool shellSignal = false)
{
    Outcome outcome;
    int channel[2];
    if (pipe(channel) != 0)
        return outcome;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return outcome;
    }
    if (child == 0) {
        close(channel[0]);
        QByteArray report = "x";
        if (limitFileSize(limitBytes)) {
            if (shellSignal)
                signal(SIGXFSZ, SIG_DFL);
            QString message;
            const bool succeeded = write(&message);
            report = (succeeded ? "1" : "0") + message.toUtf8();
        }
        const char* at = report.constData();
        qint64 left = report.size();
        while (left > 0) {
            const ssize_t n = ::write(channel[1], at, size_t(left));
            if (n <= 0)
                break;
            at += n;
            left -= n;
        }
        _exit(0);
    }
    close(channel[1]);
    QByteArray report;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(channel[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            report.append(buffer, int(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || report.isEmpty() || report.at(0) == 'x')
        return outcome;
    outcome.ran = true;
    outcome.succeeded = report.at(0) == '1';
    outcome.message = QString::fromUtf8(report.mid(1));
    return outcome;
}

// Puts `kept` in `path`, runs `write` (which replaces that file) under a
// limit of `limitBytes`, and expects it to fail with the path and the cause
// named and the old bytes in place.
inline void expectOldFileKept(const QString& path, const QByteArray& kept, rlim_t limitBytes,
                              const std::function<bool(QString*)>& write, bool shellSignal = false)
{
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    ASSERT_EQ(old.write(kept), kept.size());
    old.close();
    const Outcome outcome = writeWithLimit(limitBytes, write, shellSignal);
    ASSERT_TRUE(outcome.ran) << "the writing process ended without a word";
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_TRUE(outcome.message.contains(path)) << outcome.message.toStdString();
    EXPECT_TRUE(outcome.message.contains(limitReason())) << outcome.message.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), kept);
}

} // namespace filesizelimit

#endif
