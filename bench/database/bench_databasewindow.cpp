// How long the database window's event loop stalls during its long work on
// the 49k-plate Itokawa model with 200, 500 and 1,000 images recorded, each
// showing about half the body (the fixture of bench_regionsearch: the plates
// seen from one of twelve positions around the body, 57-character paths).
// Draws windows: run under Xvfb.
//   AddImages  - Add images of two FITS images through the window's button
//                (file dialog answered), from the click to the end of the
//                run: the longest gap of a 5 ms timer, the run's time per
//                image.
//   FirstPick  - the file opened in the window, the project chosen, then the
//                region search's first request for the map (what a pick
//                asks; the GL selection itself is not part of it), until
//                the map is read.
//   Cancel     - Add images of two images cancelled while the second is
//                recorded (the first written inside the run's transaction):
//                the longest gap, over the run and from the click through
//                the rollback, and whether the file is byte for byte as
//                before.
//   Close      - the same run, the window closed (deleted) instead: how long
//                the close took, the longest gap (over the run, and from the
//                close until the rollback apart has ended), and whether the file is byte for byte as before.
//   TwoWindows - two windows on one file adding one and two images at once
//                while another connection holds a read transaction for 3 s
//                from the start: the longest gap until both are idle, every
//                image recorded, and whether a dialog said it waits for
//                another program.
// Target: no gap over 0.5 s (under_half_second is 1 when every gap of the
// run was shorter).
#include "observationdatamanagementdbmainwindow.h"

#include "databasework.h"
#include "imagecoverage.h"
#include "observationstore.h"
#include "spicetoolkit.h"

#include "../../tests/support/fitstestfiles.h"
#include "../../tests/support/hayabusadata.h"
#include "../../tests/support/modalanswerer.h"
#include "recordedimages.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int positionCount = 12;
constexpr double epoch = 182502350.0; // inside the first AMICA slices

[[noreturn]] void die(const QString& why)
{
    std::fprintf(stderr, "cannot build the fixture: %s\n", qPrintable(why));
    std::exit(1);
}

QString dataFile(const char* relative) { return QString::fromStdString(hayabusa::dataPath(relative)); }

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Shared
{
    QTemporaryDir dir;
    std::vector<QVector<int>> seen; // position -> plates seen
    QStringList images;             // FITS images to add, inside the AMICA slices

    Shared()
    {
        char action[] = "IGNORE";
        erract_c("SET", 0, action);
        using namespace hayabusa;
        for (const char* k : join({baseKernels(), {amicaIk, amicaAddendum}, amicaSlices()}))
            furnsh_c(dataPath(k).c_str());
        const DskShape shape(dataFile(itokawaDsk));
        if (!shape.isValid())
            die(shape.errorText());
        SpiceDouble toTarget[3], lt = 0, sc[3];
        spkpos_c("ITOKAWA", epoch, "IAU_ITOKAWA", "LT+S", "-130", toTarget, &lt);
        vminus_c(toTarget, sc);
        for (int k = 0; k < positionCount; ++k) {
            const double a = 2 * M_PI * k / positionCount;
            const SpiceDouble turned[3] = {sc[0] * std::cos(a) - sc[1] * std::sin(a),
                                           sc[0] * std::sin(a) + sc[1] * std::cos(a), sc[2]};
            seen.push_back(seenPlates(shape, turned));
        }
        const char* utcs[] = {"2005-10-13T19:03:00", "2005-10-13T19:13:30", "2005-10-13T19:05:00",
                              "2005-10-13T19:04:00", "2005-10-13T19:12:30"};
        for (int i = 0; i < 5; ++i) {
            images << dir.filePath(QString("amica_new_%1.fits").arg(i));
            if (fitstest::writeCapturedImage(images.last(), utcs[i], 8) != 0)
                die("a FITS image cannot be written");
        }
    }

    static QString imagePath(int image)
    {
        return QString::asprintf("/data/hayabusa/amica/2005-10/st_%010lld_v_level2b.fits", 2458542208LL + 60LL * image);
    }

    // A database file of its own with one project of `count` images, made
    // once: the pick and Cancel leave it as it was, Add images comes last.
    QString database(int count)
    {
        const QString file = dir.filePath(QString("observations%1.db").arg(count));
        if (QFile::exists(file))
            return file;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(file);
            if (!db.open())
                die("the database cannot be opened");
            ProjectRecord record;
            record.name = QStringLiteral("AMICA");
            record.instrumentKernel = dataFile(hayabusa::amicaIk);
            record.shapeModel = dataFile(hayabusa::itokawaDsk);
            const DskShape shape(record.shapeModel, DskShape::Index::AsFiled);
            QString error;
            if (!ObservationStore(db).makeProject(record, shape, &error))
                die(error);
            std::vector<QString> lists(size_t(shape.plateCount()));
            db.transaction();
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT INTO \"AMICAImages\" VALUES (?, ?, ?)"));
            for (int i = 0; i < count; ++i) {
                const QVector<int>& plates = seen[size_t(i % positionCount)];
                insert.bindValue(0, imagePath(i));
                insert.bindValue(1, ObservationStore::plateListText(plates));
                insert.bindValue(2, QStringLiteral("2005-10-13T19:03:00"));
                if (!insert.exec())
                    die("an image row cannot be written");
                for (int p : plates)
                    lists[size_t(p - 1)] += imagePath(i) + QLatin1Char(',');
            }
            QSqlQuery update(db);
            update.prepare(QStringLiteral("UPDATE \"AMICA\" SET ImageList = ? WHERE PolygonID = ?"));
            for (size_t p = 0; p < lists.size(); ++p) {
                if (lists[p].isEmpty())
                    continue;
                update.bindValue(0, lists[p]);
                update.bindValue(1, int(p + 1));
                if (!update.exec())
                    die("a plate list cannot be written");
            }
            if (!db.commit())
                die("the lists cannot be committed");
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        return file;
    }
};

Shared& shared()
{
    static Shared s;
    return s;
}

// The window on a file, answering as the main window does with the data
// set loaded, the project chosen.
struct WindowOnFile
{
    ObservationDataManagementDBMainWindow window;
    // One answerer a process: an answerer with no files queued cancels every
    // file dialog it sees, another window's too.
    std::unique_ptr<ModalAnswerer> answering;
    ModalAnswerer& answerer;

    explicit WindowOnFile(const QString& file, ModalAnswerer* shared = nullptr)
        : answering(shared ? nullptr : new ModalAnswerer), answerer(shared ? *shared : *answering)
    {
        QObject::connect(&window, &ObservationDataManagementDBMainWindow::getSCName_signal,
                         [] { return QString("HAYABUSA"); });
        QObject::connect(&window, &ObservationDataManagementDBMainWindow::getSCFrame_signal,
                         [] { return QString("HAYABUSA_SC_BUS_PRIME"); });
        QObject::connect(&window, &ObservationDataManagementDBMainWindow::getTargetName_signal,
                         [] { return QString("ITOKAWA"); });
        QObject::connect(&window, &ObservationDataManagementDBMainWindow::getBodyFixed_signal,
                         [] { return QString("ITOKAWA_FIXED"); });
        QObject::connect(&window, &ObservationDataManagementDBMainWindow::getSCID_singal,
                         [] { return SpiceInt(-130); });
        window.openDBWindow_slot(file);
        auto* table = window.findChild<QTableWidget*>("projectsTableWidget");
        table->setCurrentCell(0, 0);
    }

    bool idle() const { return window.centralWidget()->isEnabled(); }
};

// Runs the event loop while `start` begins work and until the window is
// idle again; `onTick` runs at every turn. Returns the longest gap between
// two turns of a 5 ms timer, the time from the start up to the first turn
// included, and puts the whole time into `seconds`.
double longestGapMs(WindowOnFile& w, const std::function<void()>& start, double* seconds,
                    const std::function<void()>& onTick = {}, const std::function<bool()>& done = {})
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QEventLoop loop;
    QTimer timer;
    bool started = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (!started) {
            started = true;
            start();
            return;
        }
        if (onTick)
            onTick();
        if (done ? done() : w.idle())
            loop.quit();
    });
    clock.start();
    timer.start(5);
    loop.exec();
    *seconds = clock.elapsed() / 1000.0;
    return double(longest);
}

// The longest gap between the loop's turns from start() on: what a Cancel or
// a close costs the window, apart from the run before it.
struct AfterwardsWatch
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGapMs = -1;
    bool started() const { return clock.isValid(); }
    void start()
    {
        clock.start();
        last = 0;
        longestGapMs = 0;
    }
    void tick()
    {
        if (!started())
            return;
        longestGapMs = std::max(longestGapMs, clock.elapsed() - last);
        last = clock.elapsed();
    }
};

// The dialog says the second of two images is being recorded: the first is
// written by then, inside the run's transaction.
bool recordingSecond(const QProgressDialog* d)
{
    return d->labelText().contains("Image 2 of 2") && d->labelText().contains("recording");
}

// The longest gap while the window adds `images`, chosen in its file dialog.
double longestGapAddingImages(WindowOnFile& w, const QStringList& images, double* seconds,
                              const std::function<void()>& onTick = {})
{
    w.answerer.chooseFiles(images);
    auto* add = w.window.findChild<QPushButton*>("AddImagesPushButton");
    return longestGapMs(w, [add] { add->click(); }, seconds, onTick);
}

void BM_AddImages(benchmark::State& state)
{
    Shared& s = shared();
    const int count = int(state.range(0));
    const QString file = s.database(count);
    double gap = 0, seconds = 0;
    for (auto _ : state) {
        WindowOnFile w(file);
        gap = longestGapAddingImages(w, s.images.mid(0, 2), &seconds);
        if (!w.answerer.messages.isEmpty())
            state.SkipWithError(qPrintable(w.answerer.messages.join("; ")));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        double plates = 0;
        if (q.exec(QStringLiteral("SELECT PolygonID FROM \"AMICAImages\" WHERE Image LIKE '%amica_new_%'")))
            while (q.next())
                plates += q.value(0).toString().split(QLatin1Char(',')).size();
        state.counters["plates_per_added_image"] = plates / 2;
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    state.counters["images_recorded"] = count;
    state.counters["longest_stall_ms"] = gap;
    state.counters["run_s_per_image"] = seconds / 2;
    state.counters["under_half_second"] = gap < 500;
}

void BM_FirstPick(benchmark::State& state)
{
    Shared& s = shared();
    const int count = int(state.range(0));
    const QString file = s.database(count);
    double gap = 0, seconds = 0;
    for (auto _ : state) {
        WindowOnFile w(file);
        gap = longestGapMs(w, [&w] { w.window.getPLAndImageMap_slot(); }, &seconds);
        // The map kept: a pick is answered at once.
        const PlateImageMap map = w.window.getPLAndImageMap_slot();
        state.counters["images_in_map"] = map.imageCount();
    }
    state.counters["images_recorded"] = count;
    state.counters["longest_stall_ms"] = gap;
    state.counters["read_s"] = seconds;
    state.counters["under_half_second"] = gap < 500;
}

void BM_Cancel(benchmark::State& state)
{
    Shared& s = shared();
    const int count = int(state.range(0));
    const QString file = s.database(count);
    double gap = 0, seconds = 0;
    qint64 afterMs = -1;
    bool identical = false;
    for (auto _ : state) {
        const QByteArray before = fileBytes(file);
        {
            WindowOnFile w(file);
            AfterwardsWatch after;
            gap = longestGapAddingImages(w, s.images.mid(1, 2), &seconds, [&w, &after] {
                after.tick();
                for (QProgressDialog* d : w.window.findChildren<QProgressDialog*>())
                    if (d->isVisible() && recordingSecond(d) && !after.started())
                        if (QPushButton* cancel = d->findChild<QPushButton*>()) {
                            after.start();
                            cancel->click();
                        }
            });
            afterMs = after.longestGapMs;
        }
        identical = fileBytes(file) == before;
    }
    state.counters["images_recorded"] = count;
    state.counters["longest_stall_ms"] = gap;
    state.counters["stall_from_cancel_ms"] = double(afterMs);
    state.counters["file_unchanged"] = identical;
    state.counters["under_half_second"] = gap < 500;
}

void BM_Close(benchmark::State& state)
{
    Shared& s = shared();
    const int count = int(state.range(0));
    const QString file = s.database(count);
    qint64 closeMs = -1;
    qint64 afterMs = -1;
    double gap = 0, seconds = 0;
    bool identical = false;
    for (auto _ : state) {
        const QByteArray before = fileBytes(file);
        auto w = std::make_unique<WindowOnFile>(file);
        WindowOnFile* open = w.get();
        w->answerer.chooseFiles(s.images.mid(1, 2));
        auto* add = w->window.findChild<QPushButton*>("AddImagesPushButton");
        QElapsedTimer closing;
        AfterwardsWatch after;
        gap = longestGapMs(
            *open, [add] { add->click(); }, &seconds,
            [&] {
                after.tick();
                if (!w) {
                    // Idle once the connection the window left has gone.
                    return;
                }
                for (QProgressDialog* d : w->window.findChildren<QProgressDialog*>())
                    if (d->isVisible() && recordingSecond(d)) {
                        after.start();
                        closing.start();
                        w.reset();
                        closeMs = closing.elapsed();
                        return;
                    }
            },
            [&] { return !w && !QFile::exists(file + "-journal") && QSqlDatabase::connectionNames().isEmpty(); });
        identical = fileBytes(file) == before;
        afterMs = after.longestGapMs;
    }
    state.counters["images_recorded"] = count;
    state.counters["close_ms"] = double(closeMs);
    state.counters["stall_from_close_ms"] = double(afterMs);
    state.counters["longest_stall_ms"] = gap;
    state.counters["file_unchanged"] = identical;
    state.counters["under_half_second"] = gap < 500;
}

void BM_TwoWindows(benchmark::State& state)
{
    Shared& s = shared();
    const int count = int(state.range(0));
    const QString file = s.database(count);
    double gap = 0, seconds = 0;
    bool waited = false;
    int recorded = 0;
    for (auto _ : state) {
        WindowOnFile first(file);
        WindowOnFile second(file, &first.answerer);
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        reader.setDatabaseName(file);
        reader.open();
        gap = longestGapMs(
            first,
            [&] {
                QSqlQuery q(reader);
                q.exec(QStringLiteral("BEGIN"));
                q.exec(QStringLiteral("SELECT COUNT(*) FROM \"AMICAImages\""));
                q.next();
                q.finish();
                QTimer::singleShot(3000, [&reader] { QSqlQuery(reader).exec(QStringLiteral("COMMIT")); });
                // Each click returns once its file dialog is answered.
                first.answerer.chooseFiles(s.images.mid(3, 1));
                first.window.findChild<QPushButton*>("AddImagesPushButton")->click();
                first.answerer.chooseFiles({s.images[4], s.images[2]});
                second.window.findChild<QPushButton*>("AddImagesPushButton")->click();
            },
            &seconds,
            [&] {
                for (WindowOnFile* w : {&first, &second})
                    for (QProgressDialog* d : w->window.findChildren<QProgressDialog*>())
                        if (d->isVisible() && d->labelText() == fileBusyWaitText())
                            waited = true;
            },
            [&] { return first.idle() && second.idle(); });
        QSqlQuery q(reader);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM \"AMICAImages\" WHERE Image IN (?, ?, ?)"));
        for (int i = 2; i < 5; ++i)
            q.addBindValue(s.images[i]);
        if (q.exec() && q.next())
            recorded = q.value(0).toInt();
        q = QSqlQuery();
        reader.close();
        reader = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        const QStringList told = first.answerer.messages;
        if (!told.isEmpty())
            state.SkipWithError(qPrintable(told.join("; ")));
    }
    state.counters["images_recorded"] = count;
    state.counters["added_recorded"] = recorded;
    state.counters["longest_stall_ms"] = gap;
    state.counters["run_s"] = seconds;
    state.counters["said_it_waits"] = waited;
    state.counters["under_half_second"] = gap < 500;
    QFile::remove(file);
}

BENCHMARK(BM_FirstPick)->Apply(recordedImages)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cancel)->Apply(recordedImages)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Close)->Apply(recordedImages)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddImages)->Apply(recordedImages)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoWindows)->Apply(recordedImages)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
