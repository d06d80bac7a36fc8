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
    QString died;      // empty when every read came to an end
    int nonFinite = 0; // values read without an error that were not finite
};

// The reads of the file, how they ended and what they showed.
inline Outcome readsOf(const QString& file, int seconds = 30);

// Empty when every read came to an end (the toolkit may have reported
// errors: the application reports those too), else how the reads died.
inline QString howTheyDied(const QString& file, int seconds = 30) { return readsOf(file, seconds).died; }

inline Outcome readsOf(const QString& file, int seconds)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(QUILL_LATERREADS), QStringList{file});
    if (!process.waitForStarted())
        return {QStringLiteral("the later reads could not be started"), 0};
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
        return {QStringLiteral("they did not finish in %1 s").arg(seconds), 0};
    }
    const QString all = QString::fromLocal8Bit(process.readAll()).trimmed();
    const QString said = all.right(300);
    if (process.exitStatus() != QProcess::NormalExit)
        return {QStringLiteral("they crashed: ") + said, 0};
    if (process.exitCode() != 0 || !said.endsWith(QLatin1String("survived")))
        return {QStringLiteral("they stopped with exit code %1: ").arg(process.exitCode()) + said, 0};
    const QString marker = QStringLiteral("non-finite values: ");
    const int at = all.lastIndexOf(marker);
    const int nonFinite = at < 0 ? 0 : all.mid(at + marker.size()).section(QLatin1Char('\n'), 0, 0).toInt();
    return {QString(), nonFinite};
}

} // namespace laterreads

#endif
