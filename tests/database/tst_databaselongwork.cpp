// The database window's long work on the real Itokawa model (49,152 plates)
// with the Hayabusa kernels: while images are added the event loop keeps
// turning and a progress dialog shows how far the run is; Cancel part-way
// leaves the file byte for byte as it was; lists another program wrote keep
// every entry. How long the loop stalls is measured here and printed, not
// judged: the limits are the benchmark's (bench_regionsearch).
#include "observationdatamanagementdbmainwindow.h"

#include "../support/fitstestfiles.h"
#include "../support/hayabusadata.h"
#include "../support/hayabusawindow.h"
#include "../support/modalanswerer.h"
#include "../support/qtappsuite.h"
#include "../support/sqlreadback.h"
#include "../support/widgetclicks.h"

#include "spicetoolkit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QScreen>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

QString dataFile(const char* relative) { return QString::fromStdString(hayabusa::dataPath(relative)); }

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Watches the event loop through a timer's gaps while work runs: how often
// it turned, its longest gap, and what the work's progress dialog showed.
class LoopWatch : public QObject
{
public:
    explicit LoopWatch(QWidget* window) : m_window(window)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_clock.start();
        m_last = 0;
        m_timer.start(5);
    }

    void tick()
    {
        const qint64 now = m_clock.elapsed();
        longestGapMs = std::max(longestGapMs, now - m_last);
        m_last = now;
        ++turns;
        for (QProgressDialog* d : m_window->findChildren<QProgressDialog*>()) {
            if (!d->isVisible())
                continue;
            dialogSeen = true;
            if (d->value() > d->minimum() && d->value() < d->maximum())
                partway << d->value();
            labels << d->labelText();
        }
    }

    // The time since the last turn counts as a gap too: a loop that stopped
    // turning for good has its longest gap at the end.
    void stop()
    {
        m_timer.stop();
        longestGapMs = std::max(longestGapMs, m_clock.elapsed() - m_last);
    }

    int turns = 0;
    qint64 longestGapMs = 0;
    bool dialogSeen = false;
    QVector<int> partway;
    QStringList labels;

private:
    QWidget* m_window;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

class DatabaseLongWork : public AmicaWindowSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<ObservationDataManagementDBMainWindow>();
        // What the main window answers with the data set loaded.
        hayabusawindow::answerAsDataSet(window.get(), "ITOKAWA_FIXED");

        dbFile = dir.filePath("observations.db");
        window->openDBWindow_slot(dbFile);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->sendLoadKernels_slot({dataFile(hayabusa::amicaIk), dataFile(hayabusa::itokawaDsk)});
        clickListEntry(child<QListWidget>(window.get(), "readFIleListWidget"), 0);
        child<QLineEdit>(window.get(), "projectLineEdit")->setText(project);
        QTest::mouseClick(child<QPushButton>(window.get(), "MakepushButton"), Qt::LeftButton);
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
        projects = child<QTableWidget>(window.get(), "projectsTableWidget");
        ASSERT_EQ(projects->rowCount(), 1);
        QTest::mouseClick(projects->viewport(), Qt::LeftButton, {},
                          projects->visualItemRect(projects->item(0, 0)).center());

        // Four images, two epochs: each its own file.
        const char* utcs[] = {"2005-10-13T19:03:00", "2005-10-13T19:13:30"};
        for (int i = 0; i < 4; ++i) {
            images << dir.filePath(QString("amica_%1.fits").arg(i));
            ASSERT_EQ(fitstest::writeCapturedImage(images.last(), utcs[i % 2], 8), 0);
        }
    }

    bool waitUntilIdle()
    {
        return QTest::qWaitFor([this] { return window->centralWidget()->isEnabled(); }, 240000);
    }

    void addImages()
    {
        answerer.chooseFiles(images);
        QTest::mouseClick(child<QPushButton>(window.get(), "AddImagesPushButton"), Qt::LeftButton);
    }

    QTemporaryDir dir;
    QString dbFile;
    const QString project = "AMICA";
    QStringList images;
    QTableWidget* projects = nullptr;
    std::unique_ptr<ObservationDataManagementDBMainWindow> window;
    ModalAnswerer answerer;
};

TEST_F(DatabaseLongWork, AddingImagesKeepsTheLoopTurningAndKeepsEveryEntryFoundInTheLists)
{
    // Lists as another program leaves them: no separator after the last
    // entry, on every plate.
    {
        SqlReadBack sql(dbFile);
        sql.rows("UPDATE \"" + project + "\" SET ImageList = '/f/old.fits'");
        ASSERT_EQ(sql.column("SELECT DISTINCT ImageList FROM \"" + project + "\""), QStringList{"/f/old.fits"});
    }

    LoopWatch seen(window.get());
    addImages();
    // The click has returned with the work under way, the controls waiting.
    EXPECT_FALSE(child<QPushButton>(window.get(), "AddImagesPushButton")->isEnabled());
    ASSERT_TRUE(waitUntilIdle());
    seen.stop();
    std::printf("Add images of %d images on %d plates: the event loop turned %d times, longest gap %lld ms\n",
                int(images.size()), 49152, seen.turns, static_cast<long long>(seen.longestGapMs));
    RecordProperty("longest_gap_ms", int(seen.longestGapMs));

    ASSERT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
    // The run takes seconds; a frozen window would not have turned at all.
    EXPECT_GT(seen.turns, 20);
    EXPECT_TRUE(seen.dialogSeen);
    ASSERT_FALSE(seen.partway.isEmpty());
    EXPECT_TRUE(std::is_sorted(seen.partway.begin(), seen.partway.end()));
    EXPECT_TRUE(std::any_of(seen.labels.begin(), seen.labels.end(),
                            [](const QString& l) { return l.contains("Image 3 of 4") && l.contains("amica_2.fits"); }));
    EXPECT_TRUE(window->findChildren<QProgressDialog*>().isEmpty() ||
                QTest::qWaitFor([this] { return window->findChildren<QProgressDialog*>().isEmpty(); }, 5000));

    // Every image recorded; every plate it covers kept the old entry and
    // has the new one after it; the others are as they were.
    SqlReadBack sql(dbFile);
    const QVector<QVariantList> rows = sql.rows("SELECT Image, PolygonID FROM \"" + project + "Images\" ORDER BY rowid");
    ASSERT_EQ(rows.size(), 4);
    QMap<int, QStringList> expected;
    for (const QVariantList& row : rows) {
        const QStringList plates = row.value(1).toString().split(',');
        ASSERT_GT(plates.size(), 1000) << qPrintable(row.value(0).toString());
        for (const QString& p : plates)
            expected[p.toInt()] << row.value(0).toString();
    }
    EXPECT_EQ(rows[0].value(0).toString(), images[0]);
    int covered = 0;
    for (const QVariantList& row : sql.rows("SELECT PolygonID, ImageList FROM \"" + project + "\"")) {
        const int plate = row.value(0).toInt();
        const QString list = row.value(1).toString();
        if (!expected.contains(plate)) {
            ASSERT_EQ(list, "/f/old.fits") << plate;
            continue;
        }
        ++covered;
        ASSERT_EQ(list.split(',', Qt::SkipEmptyParts), QStringList{"/f/old.fits"} + expected[plate]) << plate;
        ASSERT_TRUE(list.endsWith(',')) << plate;
    }
    EXPECT_EQ(covered, expected.size());

    // The file opened again: the region search's first request reads the
    // map, at once or in pieces with the view told when it is there; either
    // way it then lists what the file holds.
    window->openDBWindow_slot(dbFile);
    QTest::mouseClick(projects->viewport(), Qt::LeftButton, {},
                      projects->visualItemRect(projects->item(0, 0)).center());
    QSignalSpy ready(window.get(), &ObservationDataManagementDBMainWindow::plateMapReady_signal);
    PlateImageMap map = window->getPLAndImageMap_slot();
    if (map.imageCount() == 0) {
        EXPECT_FALSE(window->centralWidget()->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&ready] { return ready.count() == 1; }, 120000));
        EXPECT_TRUE(window->centralWidget()->isEnabled());
        map = window->getPLAndImageMap_slot();
    }
    EXPECT_EQ(map.imageCount(), 5);
    int checked = 0;
    for (auto it = expected.constBegin(); it != expected.constEnd() && checked < 200; ++it, ++checked)
        ASSERT_EQ(map.imagesCovering({it.key()}), QStringList{"/f/old.fits"} + it.value()) << it.key();
}

TEST_F(DatabaseLongWork, CancelPartWayLeavesTheFileAsItWas)
{
    // One image recorded first, so that the file has lists to roll back to.
    answerer.chooseFiles({images[0]});
    QTest::mouseClick(child<QPushButton>(window.get(), "AddImagesPushButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle());
    auto* list = child<QListWidget>(window.get(), "imagesListWidget");
    ASSERT_EQ(list->count(), 1);
    const QByteArray before = fileBytes(dbFile);
    ASSERT_FALSE(before.isEmpty());

    // The other three, cancelled once the second of them is being recorded:
    // the first of them is written by then, inside the run's transaction.
    answerer.chooseFiles(images.mid(1));
    QTest::mouseClick(child<QPushButton>(window.get(), "AddImagesPushButton"), Qt::LeftButton);
    QProgressDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QProgressDialog* d : window->findChildren<QProgressDialog*>())
                if (d->isVisible() && d->labelText().contains("Image 2 of 3") && d->labelText().contains("recording"))
                    dialog = d;
            return dialog != nullptr;
        },
        120000));
    QPushButton* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    // The screen as the user sees it mid-run, for a look at the dialog.
    QDir().mkpath(QUILL_ARTIFACT_DIR);
    const QString shot = QString(QUILL_ARTIFACT_DIR) + "/database-add-progress.png";
    EXPECT_TRUE(window->screen()->grabWindow(0).save(shot)) << qPrintable(shot);
    EXPECT_EQ(cancel->text(), "Cancel");
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle());

    EXPECT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
    EXPECT_FALSE(QFile::exists(dbFile + "-journal"));
    EXPECT_TRUE(fileBytes(dbFile) == before);
    EXPECT_EQ(list->count(), 1);

    // The window works on: the run again, to its end.
    answerer.chooseFiles(images.mid(1));
    QTest::mouseClick(child<QPushButton>(window.get(), "AddImagesPushButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(list->count(), 4);
    {
        SqlReadBack sql(dbFile);
        EXPECT_EQ(sql.column("SELECT COUNT(*) FROM \"" + project + "Images\""), QStringList{"4"});
    }

    // The window goes (the program quits) in the middle of a run, its first
    // image written: it goes at once, and once the rollback it leaves behind
    // has ended, nothing of the run stays in the file.
    const QByteArray beforeQuit = fileBytes(dbFile);
    QStringList more;
    for (int i = 0; i < 2; ++i) {
        more << dir.filePath(QString("amica_more_%1.fits").arg(i));
        ASSERT_EQ(fitstest::writeCapturedImage(more.last(), "2005-10-13T19:03:00", 8), 0);
    }
    answerer.chooseFiles(more);
    QTest::mouseClick(child<QPushButton>(window.get(), "AddImagesPushButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QProgressDialog* d : window->findChildren<QProgressDialog*>())
                if (d->isVisible() && d->labelText().contains("Image 2 of 2") && d->labelText().contains("recording"))
                    return true;
            return false;
        },
        120000));
    QElapsedTimer closing;
    closing.start();
    window.reset();
    std::printf("the window closed mid-run in %lld ms\n", static_cast<long long>(closing.elapsed()));
    EXPECT_TRUE(QTest::qWaitFor([] { return QSqlDatabase::connectionNames().isEmpty(); }, 60000));
    EXPECT_FALSE(QFile::exists(dbFile + "-journal"));
    EXPECT_TRUE(fileBytes(dbFile) == beforeQuit);
}

} // namespace
