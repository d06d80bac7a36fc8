#ifndef LATERREADS_H
#define LATERREADS_H

// The reads the application makes of a kernel once it is loaded, made by the
// `kernellaterreads` program in a process of its own (see laterreads.cpp in
// tests/spice/kernelcheck), so that a read that aborts, crashes or hangs
// shows as an answer rather than the end of the test's own process.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace laterreads {

struct Outcome
{
    QString died;      // empty when every read came to an end, else how they died
    QString nonFinite; // the read-outs the toolkit gave without an error that were not finite, or empty
};

// The reads made of `file` in a process of their own (the toolkit may have
// reported errors: the application reports those too).
inline Outcome readLater(const QString& file, int seconds = 30)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(QUILL_LATERREADS), QStringList{file});
    if (!process.waitForStarted())
        return {QStringLiteral("the later reads could not be started"), QString()};
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
        return {QStringLiteral("they did not finish in %1 s").arg(seconds), QString()};
    }
    const QString all = QString::fromLocal8Bit(process.readAll()).trimmed();
    QStringList nonFinite;
    for (const QString& line : all.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("non-finite ")))
            nonFinite << line.mid(11);
    }
    const QString said = all.right(300);
    Outcome outcome{QString(), nonFinite.join(QStringLiteral("; "))};
    if (process.exitStatus() != QProcess::NormalExit)
        outcome.died = QStringLiteral("they crashed: ") + said;
    else if (process.exitCode() != 0 || !said.endsWith(QLatin1String("survived")))
        outcome.died = QStringLiteral("they stopped with exit code %1: ").arg(process.exitCode()) + said;
    return outcome;
}

// Empty when every read came to an end, else how the reads died.
inline QString howTheyDied(const QString& file, int seconds = 30) { return readLater(file, seconds).died; }

} // namespace laterreads

#endif
