// replaceFile as the saves use it: a failed flush to disk or close is a
// failed save, a link is replaced by the file and not written through, and
// the temporaries of killed writers of the same file are cleared away.
#include "replacefile.h"

#include "../support/failingsync.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns the file's bytes, or the marker "<unreadable>" when it cannot be opened, so a failed
// read shows up in the comparison rather than passing as an empty array.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// ASSERT_* inside a void helper returns from the helper only, so the calling test goes on after a
// failed write, with the failure already recorded.
void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList entries(const QString& folder)
{
    // Hidden entries are listed so that dot-prefixed temporaries left next to the file are seen.
    // Sorting by name makes the comparison with an expected list stable.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

TEST(ReplaceFile, AFailedFlushToDiskOrCloseIsAFailedWriteAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("saved file.txt");
    // Each pass runs the writer in a child process whose environment comes from the shim, the
    // folder and the name of the call that is to fail there. The pass expects exit code 1, a
    // message naming the path, the EIO text and the step that failed.
    for (const char* failing : {"fsync", "close"}) {
        SCOPED_TRACE(failing);
        // Each pass starts again from the same old contents, so the second pass does not depend on
        // the first.
        put(path, "the old text");
        QProcess run;
        run.setProcessEnvironment(failingsync::environment(QUILL_FAILING_SYNC_SHIM, dir.path(), failing));
        run.start(QUILL_REPLACE_FILE_RUN, {path, "the new text"});
        ASSERT_TRUE(run.waitForFinished(30000));
        const QString output = QString::fromLocal8Bit(run.readAllStandardOutput());
        EXPECT_EQ(run.exitCode(), 1) << output.toStdString();
        EXPECT_TRUE(output.contains(path) && output.contains(QString::fromLocal8Bit(strerror(EIO))))
            << output.toStdString();
        EXPECT_TRUE(output.contains(QString(failing) == "fsync" ? "flushed to the disk" : "closed"))
            << output.toStdString();
        EXPECT_EQ(contents(path), QByteArray("the old text"));
        // Only the saved file is left, so a failed write removes its temporary as well as keeping
        // the old text.
        EXPECT_EQ(entries(dir.path()), QStringList{"saved file.txt"});
    }
    // Without the shim the same write goes through.
    QProcess run;
    // The same run without the shim's environment shows that the failures above come from the
    // shim, not from the arguments.
    run.start(QUILL_REPLACE_FILE_RUN, {path, "the new text"});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardOutput().toStdString();
    EXPECT_EQ(contents(path), QByteArray("the new text"));
}

TEST(ReplaceFile, ALinkIsReplacedByTheFileAndWhatItPointsToIsKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath("someone's kernel.tls");
    const QString link = dir.filePath("k.txt");
    put(target, "a leapseconds kernel");
    // k.txt is a symbolic link to the kernel file, so writing through it would change the target.
    ASSERT_TRUE(QFile::link(target, link));
    QString error;
    ASSERT_TRUE(replaceFile(link, "data lines", &error)) << error.toStdString();
    // After the replace, the link's path holds a plain file with the new data, and the old target
    // keeps its bytes.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(link), QByteArray("data lines"));
    EXPECT_EQ(contents(target), QByteArray("a leapseconds kernel"));
}

TEST(ReplaceFile, TemporariesOfKilledWritersOfTheSameFileAreRemoved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("screen.fits");
    // A child that ends at once stands for a writer killed with SIGKILL: its
    // process id is free again.
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    // Builds a temporary's name as "." + file name + ".part" + the process id padded with zeros to
    // 7 digits. For example, id 4242 for screen.fits gives ".screen.fits.part0004242".
    const auto temporaryOf = [&](qint64 pid, const QString& name) {
        return dir.filePath("." + name + ".part" + QString("%1").arg(pid, 7, 10, QChar('0')));
    };
    const QString stale = temporaryOf(gone, "screen.fits");
    // getppid() names the test's parent, which is alive while the test runs, so its temporary must
    // survive.
    const QString running = temporaryOf(getppid(), "screen.fits"); // a live process's
    const QString otherFile = temporaryOf(gone, "other.fits");
    // A name with text other than a process id after ".part" is not treated as a writer's
    // temporary.
    const QString notOurs = dir.filePath(".screen.fits.partial notes");
    for (const QString& file : {stale, running, otherFile, notOurs})
        put(file, "left");
    QString error;
    ASSERT_TRUE(replaceFile(path, "picture", &error)) << error.toStdString();
    // Only the dead writer's temporary of this same file is removed. The live one, the other
    // file's and the odd name all stay.
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(running));
    EXPECT_TRUE(QFile::exists(otherFile));
    EXPECT_TRUE(QFile::exists(notOurs));
    EXPECT_EQ(contents(path), QByteArray("picture"));
}
