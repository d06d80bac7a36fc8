// The database window when the file is not its alone, or not all goes well:
// a disk that fills part-way through Add images, another instance adding to
// the same file at once while other programs hold it, a plate write that
// fails midway, a Make cancelled midway. Whatever happens, the file holds all
// of a run or none of it, and what the user is told is what the file holds.
// On a coarse copy of the Itokawa model (about 1,800 plates) with the real
// Hayabusa kernels, so that coverages take little time.
#include "databasework.h"
#include "observationdatamanagementdbmainwindow.h"

#include "../support/fitstestfiles.h"
#include "../support/hayabusadata.h"
#include "../support/hayabusawindow.h"
#include "../support/modalanswerer.h"
#include "../support/qtappsuite.h"
#include "../support/sqlreadback.h"
#include "../support/testdsk.h"
#include "../support/widgetclicks.h"

#include "spicetoolkit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const QString frame = "IAU_ITOKAWA";

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the file holds of `images`: the ones with a row, each checked to be
// listed by exactly the plates its row names; an image without a row must be
// in no plate's list.
QStringList recordedWhole(const QString& file, const QString& project, const QStringList& images)
{
    SqlReadBack sql(file);
    QMap<QString, QSet<QString>> named;
    for (const QVariantList& row : sql.rows("SELECT Image, PolygonID FROM \"" + project + "Images\"")) {
        const QStringList plates = row.value(1).toString().split(',', Qt::SkipEmptyParts);
        named[row.value(0).toString()] = QSet<QString>(plates.begin(), plates.end());
    }
    QMap<QString, QSet<QString>> listed;
    for (const QVariantList& row : sql.rows("SELECT PolygonID, ImageList FROM \"" + project + "\""))
        for (const QString& entry : row.value(1).toString().split(',', Qt::SkipEmptyParts))
            listed[entry] << row.value(0).toString();
    QStringList whole;
    for (const QString& image : images) {
        if (!named.contains(image)) {
            EXPECT_FALSE(listed.contains(image)) << qPrintable(image) << " has no row, yet plates list it";
            continue;
        }
        EXPECT_FALSE(named[image].isEmpty()) << qPrintable(image);
        EXPECT_EQ(listed.value(image), named[image]) << qPrintable(image);
        whole << image;
    }
    EXPECT_EQ(sql.column("PRAGMA integrity_check"), QStringList{"ok"});
    return whole;
}

// The event loop watched through a timer's gaps, and whether a progress
// dialog said it waits for another program.
class LoopWatch : public QObject
{
public:
    explicit LoopWatch(QWidget* window) : m_window(window)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            longestGapMs = std::max(longestGapMs, m_clock.elapsed() - m_last);
            m_last = m_clock.elapsed();
            for (QProgressDialog* d : m_window->findChildren<QProgressDialog*>())
                if (d->isVisible() && d->labelText() == fileBusyWaitText()) {
                    if (!waitSaid)
                        m_waitSeenAt = m_clock.elapsed();
                    waitSaid = true;
                    // The screen as the user sees it while the run waits, for
                    // a look, once the dialog has had time to be drawn.
                    if (!m_shot && m_clock.elapsed() - m_waitSeenAt > 300) {
                        m_shot = true;
                        QDir().mkpath(QUILL_ARTIFACT_DIR);
                        d->screen()->grabWindow(0).save(QString(QUILL_ARTIFACT_DIR) +
                                                        "/database-waits-for-another-program.png");
                    }
                }
        });
        m_clock.start();
        m_timer.start(5);
    }
    void stop()
    {
        m_timer.stop();
        longestGapMs = std::max(longestGapMs, m_clock.elapsed() - m_last);
    }
    qint64 longestGapMs = 0;
    bool waitSaid = false;

private:
    QWidget* m_window;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_waitSeenAt = 0;
    bool m_shot = false;
};

class DatabaseShared : public AmicaWindowSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = QFileInfo(dir.path()).canonicalFilePath();
        shape = folder + "/itokawa_coarse.bds";
        std::string error;
        ASSERT_TRUE(testdsk::writeDsk(shape.toStdString(),
                                      testdsk::coarseCopy(hayabusa::dataPath(hayabusa::itokawaDsk), 40, 22), &error,
                                      "IAU_ITOKAWA", 2025143))
            << error;
        const char* utcs[] = {"2005-10-13T19:03:00", "2005-10-13T19:13:30"};
        for (int i = 0; i < 6; ++i) {
            images << folder + QString("/img_%1.fits").arg(i);
            ASSERT_EQ(fitstest::writeCapturedImage(images.last(), utcs[i % 2], 8), 0);
        }
        dbFile = folder + "/observations.db";
        openWindow();
    }

    void openWindow()
    {
        window = std::make_unique<ObservationDataManagementDBMainWindow>();
        hayabusawindow::answerAsDataSet(window.get(), frame);
        window->openDBWindow_slot(dbFile);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void make(const QString& dsk)
    {
        window->sendLoadKernels_slot({QString::fromStdString(hayabusa::dataPath(hayabusa::amicaIk)), dsk});
        clickListEntry(child<QListWidget>(window.get(), "readFIleListWidget"), 0);
        child<QLineEdit>(window.get(), "projectLineEdit")->setText(project);
        QTest::mouseClick(child<QPushButton>(window.get(), "MakepushButton"), Qt::LeftButton);
    }

    void chooseProject()
    {
        auto* projects = child<QTableWidget>(window.get(), "projectsTableWidget");
        ASSERT_EQ(projects->rowCount(), 1);
        QTest::mouseClick(projects->viewport(), Qt::LeftButton, {},
                          projects->visualItemRect(projects->item(0, 0)).center());
    }

    bool waitUntilIdle()
    {
        return QTest::qWaitFor([this] { return window->centralWidget()->isEnabled(); }, 240000);
    }

    void add(const QStringList& chosen)
    {
        answerer.chooseFiles(chosen);
        QTest::mouseClick(child<QPushButton>(window.get(), "AddImagesPushButton"), Qt::LeftButton);
    }

    // A project of the coarse model with the first image recorded: plate
    // lists that a later run changes, and so journals.
    void projectWithOneImage()
    {
        make(shape);
        ASSERT_TRUE(waitUntilIdle());
        chooseProject();
        add({images[0]});
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
        ASSERT_EQ(recordedWhole(dbFile, project, images.mid(0, 1)).join('\n').toStdString(), images[0].toStdString());
    }

    QTemporaryDir dir;
    QString folder;
    QString shape;
    QString dbFile;
    const QString project = "AMICA";
    QStringList images;
    std::unique_ptr<ObservationDataManagementDBMainWindow> window;
    ModalAnswerer answerer;
};

struct AddRun
{
    QStringList messages;
    QStringList map;
    bool waited = false;
    int stallMs = -1;
    long writes = -1;
};

// An instance of the window in a process of its own adds `chosen` to `file`.
AddRun runApart(const QString& file, const QString& project, const QStringList& chosen, bool pick,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    QStringList args{file, project, frame};
    if (pick)
        args << "--pick";
    process.start(QUILL_DATABASE_ADD_RUN, args + chosen);
    EXPECT_TRUE(process.waitForFinished(300000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    AddRun run;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("message: "))
            run.messages << line.mid(9);
        else if (line.startsWith("map: "))
            run.map << line.mid(5);
        else if (line.startsWith("waited: "))
            run.waited = line.mid(8) == "1";
        else if (line.startsWith("stall_ms: "))
            run.stallMs = line.mid(10).toInt();
    }
    const QRegularExpressionMatch writes =
        QRegularExpression("writes: (\\d+)").match(QString::fromUtf8(process.readAllStandardError()));
    if (writes.hasMatch())
        run.writes = writes.captured(1).toLong();
    return run;
}

TEST_F(DatabaseShared, ADiskThatFillsPartWayLeavesEveryImageOrNoneAndTheMessageSaysWhich)
{
    projectWithOneImage();
    window.reset();
    const QString base = folder + "/base.db";
    ASSERT_TRUE(QFile::copy(dbFile, base));
    const QStringList added = images.mid(1, 4);

    // The whole run once, counting its writes to the file and its journal.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LD_PRELOAD splits at blanks, so the library goes by its name and its
    // folder, which may hold blanks, by the search path.
    const QFileInfo shim(QUILL_FULL_DISK_SHIM);
    env.insert("LD_PRELOAD", shim.fileName());
    const QString searched = env.value("LD_LIBRARY_PATH");
    env.insert("LD_LIBRARY_PATH", searched.isEmpty() ? shim.absolutePath() : shim.absolutePath() + ":" + searched);
    env.insert("QUILL_FULL_DISK_PREFIX", dbFile);
    const AddRun whole = runApart(dbFile, project, added, true, env);
    ASSERT_TRUE(whole.messages.isEmpty()) << qPrintable(whole.messages.join("\n"));
    ASSERT_EQ(recordedWhole(dbFile, project, added).join('\n').toStdString(), added.join('\n').toStdString());
    ASSERT_GT(whole.writes, 3);

    // Then the disk full from the k-th of those writes on, for k across the
    // run: while the rows are written, at the commit, and past the last.
    QVector<long> ks;
    const long step = std::max(1L, whole.writes / 24);
    for (long k = 1; k <= whole.writes + 1; k += step)
        ks << k;
    for (long k : {whole.writes - 1, whole.writes, whole.writes + 1})
        if (!ks.contains(k))
            ks << k;
    int none = 0, all = 0;
    for (long k : ks) {
        SCOPED_TRACE(QString("disk full from write %1 of %2").arg(k).arg(whole.writes).toStdString());
        ASSERT_TRUE(QFile::remove(dbFile));
        ASSERT_TRUE(QFile::copy(base, dbFile));
        env.insert("QUILL_FULL_DISK_AFTER", QString::number(k));
        const AddRun run = runApart(dbFile, project, added, true, env);
        EXPECT_FALSE(QFile::exists(dbFile + "-journal"));
        const QStringList held = recordedWhole(dbFile, project, images.mid(0, 5));
        ASSERT_TRUE(held.contains(images[0]));
        const QStringList heldAdded = recordedWhole(dbFile, project, added);
        if (heldAdded.isEmpty()) {
            ++none;
            ASSERT_EQ(run.messages.size(), 1);
            EXPECT_TRUE(run.messages[0].startsWith("Add images | No image was added."))
                << qPrintable(run.messages[0]);
        } else {
            ++all;
            EXPECT_EQ(heldAdded.join('\n').toStdString(), added.join('\n').toStdString())
                << "a part of the run is in the file";
            EXPECT_TRUE(run.messages.isEmpty()) << qPrintable(run.messages.join("\n"));
        }
        // The map the window keeps lists what the file holds, no more.
        QStringList map = run.map;
        map.sort();
        QStringList expected = held;
        expected.sort();
        EXPECT_EQ(map.join('\n').toStdString(), expected.join('\n').toStdString());
    }
    std::printf("disk full from write k of %ld, %d values of k: %d runs kept nothing, %d kept every image\n",
                whole.writes, int(ks.size()), none, all);
    EXPECT_GT(none, 0);
    EXPECT_GT(all, 0);
}

TEST_F(DatabaseShared, APlateWriteThatFailsMidwayLeavesThatImageWhollyOutAndNamed)
{
    projectWithOneImage();
    // The k-th plate list written for img_2 fails, as a full disk would fail
    // one statement.
    for (int k : {1, 25}) {
        SCOPED_TRACE(k);
        const QStringList added = k == 1 ? images.mid(1, 3) : images.mid(4, 2) + images.mid(2, 1);
        {
            SqlReadBack sql(dbFile);
            sql.rows("DROP TRIGGER IF EXISTS failing");
            sql.rows("DROP TABLE IF EXISTS hits");
            sql.rows("CREATE TABLE hits (n int)");
            sql.rows("INSERT INTO hits VALUES (0)");
            sql.rows(QString("CREATE TRIGGER failing BEFORE UPDATE ON \"%1\" WHEN NEW.ImageList LIKE '%img_2.fits,%' "
                             "BEGIN UPDATE hits SET n = n + 1; "
                             "SELECT RAISE(ABORT, 'no room left') WHERE (SELECT n FROM hits) >= %2; END")
                         .arg(project)
                         .arg(k));
            ASSERT_EQ(sql.column("SELECT COUNT(*) FROM sqlite_master WHERE name = 'failing'"), QStringList{"1"});
        }
        answerer.messages.clear();
        add(added);
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_EQ(answerer.messages.size(), 1) << qPrintable(answerer.messages.join("\n"));
        const QString message = answerer.messages[0];
        EXPECT_TRUE(message.startsWith("Add images | These images were not added:")) << qPrintable(message);
        EXPECT_TRUE(message.contains(images[2])) << qPrintable(message);
        EXPECT_TRUE(message.contains("no room left")) << qPrintable(message);
        QStringList others = added;
        others.removeAll(images[2]);
        for (const QString& other : others)
            EXPECT_FALSE(message.contains(other)) << qPrintable(message);
        EXPECT_EQ(recordedWhole(dbFile, project, added).join('\n').toStdString(), others.join('\n').toStdString());
    }
}

TEST_F(DatabaseShared, AMakeCancelledMidwayLeavesNoProject)
{
    const QByteArray before = fileBytes(dbFile);
    ASSERT_FALSE(before.isEmpty());
    // The real model: 49,152 plate rows, written a piece at a time.
    make(QString::fromStdString(hayabusa::dataPath(hayabusa::itokawaDsk)));
    auto* runner = window->findChild<DatabaseWorkRunner*>();
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(runner->isRunning());
    runner->runNow();
    runner->runNow();
    ASSERT_TRUE(runner->isRunning());
    runner->cancel();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
    EXPECT_EQ(child<QTableWidget>(window.get(), "projectsTableWidget")->rowCount(), 0);
    EXPECT_FALSE(QFile::exists(dbFile + "-journal"));
    EXPECT_TRUE(fileBytes(dbFile) == before);
    SqlReadBack sql(dbFile);
    EXPECT_EQ(sql.column("SELECT COUNT(*) FROM Projects"), QStringList{"0"});
    EXPECT_EQ(sql.column("SELECT name FROM sqlite_master WHERE type = 'table'"), QStringList{"Projects"});
}

TEST_F(DatabaseShared, TwoInstancesAndOtherProgramsTakeTurnsAndEveryImageIsRecorded)
{
    projectWithOneImage();
    const QStringList mine = images.mid(1, 2) + images.mid(5, 1);
    const QStringList theirs = images.mid(3, 2);

    // Another program holds the write lock for a while, then a read
    // transaction for a while; meanwhile both instances add their images.
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other-program");
    other.setDatabaseName(dbFile);
    ASSERT_TRUE(other.open());
    {
        QSqlQuery holder(other);
        ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));
        QTimer::singleShot(1500, [&other] {
            QSqlQuery q(other);
            q.exec("COMMIT");
            q.exec("BEGIN");
            q.exec("SELECT COUNT(*) FROM Projects");
            q.next();
            q.finish();
            QTimer::singleShot(1500, [&other] { QSqlQuery(other).exec("COMMIT"); });
        });
    }
    QProcess apart;
    apart.start(QUILL_DATABASE_ADD_RUN, QStringList{dbFile, project, frame} + theirs);
    LoopWatch watch(window.get());
    add(mine);
    ASSERT_TRUE(waitUntilIdle());
    watch.stop();
    ASSERT_TRUE(apart.waitForFinished(300000));
    QTest::qWait(1600);
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("other-program");

    EXPECT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
    const QString theirOutput = QString::fromUtf8(apart.readAllStandardOutput());
    EXPECT_FALSE(theirOutput.contains("message: ")) << qPrintable(theirOutput);
    EXPECT_TRUE(watch.waitSaid);
    const QStringList everything = images.mid(0, 6);
    EXPECT_EQ(recordedWhole(dbFile, project, everything).join('\n').toStdString(),
              everything.join('\n').toStdString());
    const QRegularExpressionMatch stall = QRegularExpression("stall_ms: (\\d+)").match(theirOutput);
    std::printf("two instances and another program on one file: longest stall %lld ms here, %s ms in the other "
                "instance\n",
                static_cast<long long>(watch.longestGapMs), qPrintable(stall.captured(1)));
    RecordProperty("longest_gap_ms", int(watch.longestGapMs));
}

TEST_F(DatabaseShared, OpenAndTheMapWaitWhileAnotherProgramWritesTheFile)
{
    projectWithOneImage();
    window.reset();
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other-program");
    other.setDatabaseName(dbFile);
    ASSERT_TRUE(other.open());
    const auto holdFor = [&other](int ms) {
        // The lock a writer holds while it commits: no one else reads.
        ASSERT_TRUE(QSqlQuery(other).exec("BEGIN EXCLUSIVE"));
        QTimer::singleShot(ms, [&other] { QSqlQuery(other).exec("COMMIT"); });
    };

    // Open: the window says the file is busy and lists the projects once
    // it is free, with no box to close.
    holdFor(1000);
    openWindow();
    auto* projects = child<QTableWidget>(window.get(), "projectsTableWidget");
    EXPECT_EQ(projects->rowCount(), 0);
    EXPECT_TRUE(window->statusBar()->currentMessage().contains("busy")) << qPrintable(window->statusBar()->currentMessage());
    ASSERT_TRUE(QTest::qWaitFor([projects] { return projects->rowCount() == 1; }, 10000));
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty());
    chooseProject();
    EXPECT_EQ(child<QListWidget>(window.get(), "imagesListWidget")->count(), 1);

    // The region search's map: its read waits, saying so, and the view is
    // told when the map is there.
    holdFor(1000);
    QSignalSpy ready(window.get(), &ObservationDataManagementDBMainWindow::plateMapReady_signal);
    LoopWatch watch(window.get());
    EXPECT_EQ(window->getPLAndImageMap_slot().imageCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&ready] { return ready.count() == 1; }, 10000));
    watch.stop();
    EXPECT_TRUE(watch.waitSaid);
    EXPECT_EQ(window->getPLAndImageMap_slot().imageCount(), 1);
    EXPECT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
    std::printf("open and map read while another program holds the file for 1 s: longest stall %lld ms\n",
                static_cast<long long>(watch.longestGapMs));
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase("other-program");
}

} // namespace
