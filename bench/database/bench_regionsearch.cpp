// The region search's part of a pick on the 49k-plate Itokawa model with
// 1,000 images recorded: the plate -> ImageList map the database window
// answers the view with, and the images of the picked plates taken from it.
//   "warm" - the map kept by the window since the last Add or Make;
//   "cold" - the map read from the file, as the first pick after an Add does
//            and as every pick did before the map was kept.
// The selected-plate count is the length of the view's pick list: 1 for a
// click, more as a drag paints a region. The GL selection pass of the view is
// not part of it.
//
// The file is written here in the store's formats, straight into the tables
// (recording 1,000 images one by one would take most of an hour): each image
// covers the plates seen, with the facing and intercept tests of Add images
// and no field-of-view cut, from one of twelve spacecraft positions, the
// position at an AMICA epoch turned about Itokawa's spin axis in steps of 30
// degrees. So every image shows about half the body, as AMICA's images from
// the home position do, and each plate lists some 500 images.
// Target: a warm pick under 10 ms.
#include "imagecoverage.h"
#include "observationstore.h"
#include "spicetoolkit.h"

#include "../../tests/support/hayabusadata.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

constexpr int imageCount = 1000;
constexpr int positionCount = 12;
constexpr double epoch = 182502350.0; // inside the first AMICA slices

struct Fixture
{
    QTemporaryDir dir;
    QSqlDatabase db;
    std::vector<QString> paths;
    std::vector<std::vector<int>> platesOf;    // image -> plates
    std::vector<std::vector<int>> imagesOf;    // plate - 1 -> images, in recording order
    QVector<int> region;                       // plates for the pick lists, the most listed first
    double buildSeconds = 0;
    double fileMegabytes = 0;

    Fixture()
    {
        const auto t0 = Clock::now();
        char action[] = "IGNORE";
        erract_c("SET", 0, action);
        using namespace hayabusa;
        for (const char* k : join({baseKernels(), {amicaIk}, amicaSlices()}))
            furnsh_c(dataPath(k).c_str());
        const QString dsk = QString::fromStdString(dataPath(itokawaDsk));
        const DskShape shape(dsk);
        if (!shape.isValid())
            die(shape.errorText());

        // The spacecraft as at the epoch, turned about the body's z axis.
        SpiceDouble toTarget[3], lt = 0, sc[3];
        spkpos_c("ITOKAWA", epoch, "IAU_ITOKAWA", "LT+S", "-130", toTarget, &lt);
        vminus_c(toTarget, sc);
        std::vector<QVector<int>> seen;
        for (int k = 0; k < positionCount; ++k) {
            const double a = 2 * M_PI * k / positionCount;
            const SpiceDouble turned[3] = {sc[0] * std::cos(a) - sc[1] * std::sin(a),
                                           sc[0] * std::sin(a) + sc[1] * std::cos(a), sc[2]};
            seen.push_back(seenPlates(shape, turned));
        }

        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(dir.filePath(QStringLiteral("observations.db")));
        if (!db.open())
            die(QStringLiteral("the database cannot be opened"));
        ObservationStore store(db);
        ProjectRecord project;
        project.name = QStringLiteral("AMICA");
        project.instrumentKernel = QString::fromStdString(dataPath(amicaIk));
        project.shapeModel = dsk;
        QString error;
        if (!store.makeProject(project, shape, &error))
            die(error);

        imagesOf.resize(size_t(shape.plateCount()));
        for (int i = 0; i < imageCount; ++i) {
            paths.push_back(QString::asprintf("/data/hayabusa/amica/st_%010lld_v.fits", 2458542208LL + 60LL * i));
            const QVector<int>& plates = seen[size_t(i % positionCount)];
            platesOf.emplace_back(plates.begin(), plates.end());
            for (int p : plates)
                imagesOf[size_t(p - 1)].push_back(i);
        }

        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO \"AMICAImages\" VALUES (?, ?, ?)"));
        for (int i = 0; i < imageCount; ++i) {
            insert.bindValue(0, paths[size_t(i)]);
            insert.bindValue(1, ObservationStore::plateListText(QVector<int>(platesOf[size_t(i)].begin(),
                                                                              platesOf[size_t(i)].end())));
            insert.bindValue(2, QStringLiteral("2005-10-13T19:03:00"));
            if (!insert.exec())
                die(QStringLiteral("an image row cannot be written"));
        }
        QSqlQuery update(db);
        update.prepare(QStringLiteral("UPDATE \"AMICA\" SET ImageList = ? WHERE PolygonID = ?"));
        for (size_t p = 0; p < imagesOf.size(); ++p) {
            if (imagesOf[p].empty())
                continue;
            QString list;
            for (int i : imagesOf[p])
                list += paths[size_t(i)] + QLatin1Char(',');
            update.bindValue(0, list);
            update.bindValue(1, int(p + 1));
            if (!update.exec())
                die(QStringLiteral("a plate list cannot be written"));
        }
        if (!db.commit())
            die(QStringLiteral("the lists cannot be committed"));

        // The plates of the pick lists: the most listed plate first, then
        // plates of the first position's view.
        size_t most = 0;
        for (size_t p = 0; p < imagesOf.size(); ++p)
            if (imagesOf[p].size() > imagesOf[most].size())
                most = p;
        region << int(most + 1);
        for (int p : seen[0])
            if (region.size() < 100 && p != int(most + 1))
                region << p;
        buildSeconds = seconds(t0, Clock::now());
        fileMegabytes = double(QFile(db.databaseName()).size()) / (1024.0 * 1024.0);
    }

    [[noreturn]] static void die(const QString& why)
    {
        std::fprintf(stderr, "cannot build the fixture: %s\n", qPrintable(why));
        std::exit(1);
    }

    // The images of `plates` as worked out from the recorded coverage.
    QStringList expectedImages(const QVector<int>& plates) const
    {
        QStringList images;
        std::vector<bool> listed(paths.size(), false);
        for (int p : plates)
            for (int i : imagesOf[size_t(p - 1)])
                if (!listed[size_t(i)]) {
                    listed[size_t(i)] = true;
                    images << paths[size_t(i)];
                }
        return images;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void report(benchmark::State& state, const Fixture& f, const QVector<int>& plates, const QStringList& found)
{
    state.counters["images_recorded"] = imageCount;
    state.counters["selected_plates"] = plates.size();
    state.counters["images_listed"] = found.size();
    state.counters["first_plate_images"] = double(f.imagesOf[size_t(plates.first() - 1)].size());
    state.counters["as_recorded"] = found == f.expectedImages(plates);
    state.counters["file_MB"] = f.fileMegabytes;
    state.counters["fixture_s"] = f.buildSeconds;
}

void BM_WarmPick(benchmark::State& state)
{
    Fixture& f = fixture();
    const ObservationStore store(f.db);
    PlateImageListCache cache;
    // The first pick after the last Add reads the map; its texts are what stays.
    double keptText = 0;
    for (const QString& list : cache.lists(store, QStringLiteral("AMICA")))
        keptText += double(list.size()) * sizeof(QChar);
    const QVector<int> plates = f.region.mid(0, int(state.range(0)));
    QStringList found;
    for (auto _ : state) {
        const QMap<int, QString> lists = cache.lists(store, QStringLiteral("AMICA"));
        found = imagesCoveringPlates(lists, plates);
        benchmark::DoNotOptimize(found);
    }
    report(state, f, plates, found);
    state.counters["kept_text_MB"] = keptText / (1024.0 * 1024.0);
}

void BM_ColdPick(benchmark::State& state)
{
    Fixture& f = fixture();
    const ObservationStore store(f.db);
    PlateImageListCache cache;
    const QVector<int> plates = f.region.mid(0, int(state.range(0)));
    QStringList found;
    for (auto _ : state) {
        cache.forget();
        const QMap<int, QString> lists = cache.lists(store, QStringLiteral("AMICA"));
        found = imagesCoveringPlates(lists, plates);
        benchmark::DoNotOptimize(found);
    }
    report(state, f, plates, found);
}

BENCHMARK(BM_WarmPick)->ArgName("selected")->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdPick)->ArgName("selected")->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
