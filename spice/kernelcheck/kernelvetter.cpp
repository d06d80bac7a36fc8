#include "kernelvetter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace {

// Time for the program to start and to pass from one file to the next; a
// program that takes longer is taken to be stuck outside any file.
constexpr int startSeconds = 10;

enum class LineKind { Begin, Ok, Fail, Within, Other };

// "begin i", "ok i", "fail i reason" or "within i file where" (the last two
// in hexadecimal digits); anything else (the toolkit's own last words before
// an abort) is ignored.
LineKind parseLine(const QByteArray& line, int* index, QString* reason, QString* file = nullptr)
{
    const QByteArray text = line.endsWith('\n') ? line.left(line.size() - 1) : line;
    const int space = text.indexOf(' ');
    if (space < 0)
        return LineKind::Other;
    const QByteArray word = text.left(space);
    const int second = text.indexOf(' ', space + 1);
    bool isNumber = false;
    *index = text.mid(space + 1, second < 0 ? -1 : second - space - 1).toInt(&isNumber);
    if (!isNumber)
        return LineKind::Other;
    if (word == "begin" && second < 0)
        return LineKind::Begin;
    if (word == "ok" && second < 0)
        return LineKind::Ok;
    if (word == "fail" && second > 0) {
        *reason = QFile::decodeName(text.mid(second + 1));
        return LineKind::Fail;
    }
    const int third = second < 0 ? -1 : text.indexOf(' ', second + 1);
    if (word == "within" && third > 0 && file) {
        *file = QFile::decodeName(QByteArray::fromHex(text.mid(second + 1, third - second - 1)));
        *reason = QFile::decodeName(QByteArray::fromHex(text.mid(third + 1)));
        return LineKind::Within;
    }
    return LineKind::Other;
}

// The reason of a file a text kernel named, in the form the program gives
// its own: "<file>, named by <text kernel>: <reason>".
QString namedBy(const QString& within, const QString& reason)
{
    return within.isEmpty() ? reason : within + QStringLiteral(": ") + reason;
}

} // namespace

KernelVetter::KernelVetter(const QString& program) : m_program(program) {}

QString KernelVetter::defaultProgram()
{
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/kernelcheck");
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
#ifdef QUILL_KERNELCHECK_BUILT
    // Tests and benchmarks run from their own folders of the build.
    return QFile::decodeName(QUILL_KERNELCHECK_BUILT);
#else
    return QStringLiteral("kernelcheck");
#endif
}

int KernelVetter::timeLimitSeconds(const QString& path)
{
    // The check's cost grows with the file's size, some 6 ms a megabyte on
    // one quiet core; the allowance is twenty times that, so that a sound
    // file passes however busy the machine, while a file that stalls the
    // toolkit is still given up on.
    constexpr qint64 megabytesPerSecond = 8;
    constexpr qint64 megabyte = 1024 * 1024;
    const qint64 size = std::max<qint64>(0, QFileInfo(path).size());
    return 5 + int(std::min<qint64>(size / (megabytesPerSecond * megabyte), 100000));
}

KernelVerdict KernelVetter::check(const QString& path) const
{
    return check(QStringList{path}).value(0);
}

bool KernelVetter::isLeapsecondsKernel(const QString& path)
{
    QFile file(path);
    return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) && file.read(7) == "KPL/LSK";
}

QVector<KernelVerdict> KernelVetter::check(const QStringList& paths, const QString& leapseconds) const
{
    QStringList arguments;
    if (!leapseconds.isEmpty())
        arguments << QStringLiteral("--leapseconds") << QString::fromLatin1(QFile::encodeName(leapseconds).toHex());
    QVector<KernelVerdict> verdicts(paths.size());
    QVector<bool> answered(paths.size(), false);
    int first = 0; // the first file of the current run
    while (first < paths.size()) {
        QProcess process;
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(m_program, arguments, QIODevice::ReadWrite);
        if (!process.waitForStarted()) {
            const QString reason =
                QStringLiteral("the kernel check program %1 could not be started").arg(m_program);
            for (int i = first; i < paths.size(); ++i)
                verdicts[i] = KernelVerdict{false, reason};
            break;
        }
        for (int i = first; i < paths.size(); ++i)
            process.write(QFile::encodeName(paths.at(i)).toHex() + '\n');
        process.closeWriteChannel();

        int reading = -1; // the file between its "begin" and its verdict
        QString within;   // while a text kernel's named file is read: "<file>, named by <it>"
        int limitMs = startSeconds * 1000;
        QElapsedTimer clock;
        clock.start();
        int resumeAt = paths.size();
        for (;;) {
            while (process.canReadLine()) {
                int index = -1;
                QString reason;
                QString named;
                const LineKind kind = parseLine(process.readLine(), &index, &reason, &named);
                const int file = first + index;
                if (kind == LineKind::Other || index < 0 || file >= paths.size())
                    continue;
                if (kind == LineKind::Begin) {
                    reading = file;
                    within.clear();
                    limitMs = timeLimitSeconds(paths.at(file)) * 1000;
                } else if (kind == LineKind::Within) {
                    // Each named file has the time it would have had listed.
                    within = reason;
                    limitMs = timeLimitSeconds(named) * 1000;
                } else {
                    verdicts[file] = KernelVerdict{kind == LineKind::Ok, reason};
                    answered[file] = true;
                    reading = -1;
                    within.clear();
                    limitMs = startSeconds * 1000;
                }
                clock.restart();
            }
            if (process.state() == QProcess::NotRunning && !process.canReadLine()) {
                if (reading >= 0) {
                    verdicts[reading] =
                        KernelVerdict{false, namedBy(within, QStringLiteral("the toolkit stopped reading it"))};
                    answered[reading] = true;
                }
                // Whatever is left unanswered goes to the next run; a run
                // that answered nothing at all gives up on its first file,
                // so that no file is tried for ever.
                resumeAt = int(std::find(answered.begin() + first, answered.end(), false) - answered.begin());
                if (resumeAt == first && resumeAt < paths.size()) {
                    verdicts[first] = KernelVerdict{false, QStringLiteral("the toolkit stopped reading it")};
                    answered[first] = true;
                    resumeAt = first + 1;
                }
                break;
            }
            const qint64 left = limitMs - clock.elapsed();
            if (left <= 0) {
                process.kill();
                process.waitForFinished();
                const int stalled = reading >= 0 ? reading : first;
                const QString seconds = QString::number(limitMs / 1000);
                verdicts[stalled] = KernelVerdict{
                    false, reading >= 0
                               ? namedBy(within, QStringLiteral("reading it did not finish in %1 s").arg(seconds))
                               : QStringLiteral("the kernel check program did not answer in %1 s").arg(seconds)};
                answered[stalled] = true;
                resumeAt = int(std::find(answered.begin() + first, answered.end(), false) - answered.begin());
                break;
            }
            process.waitForReadyRead(int(std::min<qint64>(left, 1000)));
        }
        first = resumeAt;
    }
    return verdicts;
}
