// The region search's part of a pick on the 49k-plate Itokawa model with 200,
// 500 and 1,000 images recorded: the plate -> images map the database window
// keeps and answers the view with, and the images of the picked plates taken
// from it.
//   MapFromFile    - the map read from the polygon table, as the first pick
//                    after an Open or a Make does: its time, the resident
//                    memory it adds (RSS after the read minus RSS before,
//                    with freed memory handed back to the system both times)
//                    and its size counted from its containers.
//   KeptPick       - picks on the kept map: 1 plate for a click, more as a
//                    drag paints a region.
//   FirstPickAfterAdd - an image recorded through the store (not timed; its
//                    time is add_store_s), then, timed: the kept map brought
//                    up to date in place as Add images does, and the first
//                    pick, a click on a plate the new image covers.
// The GL selection pass of the view is not part of it.
//
// The files are written here in the store's formats, straight into the
// tables (recording 1,000 images one by one would take most of an hour):
// each image covers the plates seen, with the facing and intercept tests of
// Add images and no field-of-view cut, from one of twelve spacecraft
// positions, the position at an AMICA epoch turned about Itokawa's spin axis
// in steps of 30 degrees. So every image shows about half the body, as
// AMICA's images from the home position do, and each plate lists about half
// the images. Image paths are 57 characters long, as a mission archive's are.
// Targets at 1,000 images: the map under 150 MB, the first pick after an Add
// under 0.5 s, a pick of 100 plates under 10 ms.
#include "imagecoverage.h"
#include "observationstore.h"
#include "spicetoolkit.h"

#include "../../tests/support/hayabusadata.h"
#include "recordedimages.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }
constexpr double megabyte = 1024.0 * 1024.0;

constexpr int positionCount = 12;
constexpr double epoch = 182502350.0; // inside the first AMICA slices

double residentBytes()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

[[noreturn]] void die(const QString& why)
{
    std::fprintf(stderr, "cannot build the fixture: %s\n", qPrintable(why));
    std::exit(1);
}

// One project of `images` images, its lists as recorded.
struct Project
{
    QString name;
    std::vector<QString> paths;
    std::vector<std::vector<int>> imagesOf; // plate - 1 -> images, in recording order
    double writeSeconds = 0;
    double fileTextMegabytes = 0; // the lists' text, as a map of texts held it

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

struct Fixture
{
    QTemporaryDir dir;
    QSqlDatabase db;
    std::unique_ptr<DskShape> shape;
    std::vector<QVector<int>> seen;       // position -> plates seen
    QVector<int> region;                  // plates for the pick lists, the most listed first
    std::map<int, Project> projects;      // by image count

    Fixture()
    {
        char action[] = "IGNORE";
        erract_c("SET", 0, action);
        using namespace hayabusa;
        for (const char* k : join({baseKernels(), {amicaIk}, amicaSlices()}))
            furnsh_c(dataPath(k).c_str());
        shape.reset(new DskShape(QString::fromStdString(dataPath(itokawaDsk))));
        if (!shape->isValid())
            die(shape->errorText());

        // The spacecraft as at the epoch, turned about the body's z axis.
        SpiceDouble toTarget[3], lt = 0, sc[3];
        spkpos_c("ITOKAWA", epoch, "IAU_ITOKAWA", "LT+S", "-130", toTarget, &lt);
        vminus_c(toTarget, sc);
        for (int k = 0; k < positionCount; ++k) {
            const double a = 2 * M_PI * k / positionCount;
            const SpiceDouble turned[3] = {sc[0] * std::cos(a) - sc[1] * std::sin(a),
                                           sc[0] * std::sin(a) + sc[1] * std::cos(a), sc[2]};
            seen.push_back(seenPlates(*shape, turned));
        }
        // The plates of the pick lists: plates of the first position's view,
        // which every project's first image covers.
        for (int p : seen[0])
            if (region.size() < 100)
                region << p;

        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(dir.filePath(QStringLiteral("observations.db")));
        if (!db.open())
            die(QStringLiteral("the database cannot be opened"));
    }

    static QString imagePath(int image)
    {
        // 57 characters.
        return QString::asprintf("/data/hayabusa/amica/2005-10/st_%010lld_v_level2b.fits", 2458542208LL + 60LL * image);
    }

    const QVector<int>& platesOfImage(int image) const { return seen[size_t(image % positionCount)]; }

    Project& project(int images)
    {
        auto found = projects.find(images);
        if (found != projects.end())
            return found->second;
        const auto t0 = Clock::now();
        Project& p = projects[images];
        p.name = QStringLiteral("AMICA%1").arg(images);
        ProjectRecord record;
        record.name = p.name;
        record.instrumentKernel = QString::fromStdString(hayabusa::dataPath(hayabusa::amicaIk));
        record.shapeModel = QString::fromStdString(hayabusa::dataPath(hayabusa::itokawaDsk));
        QString error;
        if (!ObservationStore(db).makeProject(record, *shape, &error))
            die(error);

        p.imagesOf.resize(size_t(shape->plateCount()));
        for (int i = 0; i < images; ++i) {
            p.paths.push_back(imagePath(i));
            for (int plate : platesOfImage(i))
                p.imagesOf[size_t(plate - 1)].push_back(i);
        }

        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)")
                           .arg(ObservationStore::quotedIdentifier(ObservationStore::imageTable(p.name))));
        for (int i = 0; i < images; ++i) {
            insert.bindValue(0, p.paths[size_t(i)]);
            insert.bindValue(1, ObservationStore::plateListText(platesOfImage(i)));
            insert.bindValue(2, QStringLiteral("2005-10-13T19:03:00"));
            if (!insert.exec())
                die(QStringLiteral("an image row cannot be written"));
        }
        QSqlQuery update(db);
        update.prepare(QStringLiteral("UPDATE %1 SET ImageList = ? WHERE PolygonID = ?")
                           .arg(ObservationStore::quotedIdentifier(ObservationStore::polygonTable(p.name))));
        double text = 0;
        for (size_t plate = 0; plate < p.imagesOf.size(); ++plate) {
            if (p.imagesOf[plate].empty())
                continue;
            QString list;
            for (int i : p.imagesOf[plate])
                list += p.paths[size_t(i)] + QLatin1Char(',');
            text += double(list.size()) * sizeof(QChar);
            update.bindValue(0, list);
            update.bindValue(1, int(plate + 1));
            if (!update.exec())
                die(QStringLiteral("a plate list cannot be written"));
        }
        if (!db.commit())
            die(QStringLiteral("the lists cannot be committed"));
        p.fileTextMegabytes = text / megabyte;
        p.writeSeconds = seconds(t0, Clock::now());
        return p;
    }

    // Records the next image of `p` through the store, as Add images does.
    QString addImage(Project& p, double* storeSeconds)
    {
        const int image = int(p.paths.size());
        const QString path = imagePath(image);
        const auto t0 = Clock::now();
        QString error;
        if (!ObservationStore(db).recordImage(p.name, path, QStringLiteral("2005-10-13T19:03:00"),
                                              platesOfImage(image), &error))
            die(error);
        *storeSeconds = seconds(t0, Clock::now());
        p.paths.push_back(path);
        for (int plate : platesOfImage(image))
            p.imagesOf[size_t(plate - 1)].push_back(image);
        return path;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void report(benchmark::State& state, const Project& p, const QVector<int>& plates, const QStringList& found)
{
    state.counters["images_recorded"] = double(p.paths.size());
    state.counters["selected_plates"] = plates.size();
    state.counters["images_listed"] = found.size();
    state.counters["as_recorded"] = found == p.expectedImages(plates);
    state.counters["fixture_write_s"] = p.writeSeconds;
}

void BM_MapFromFile(benchmark::State& state)
{
    Fixture& f = fixture();
    Project& p = f.project(int(state.range(0)));
    const ObservationStore store(f.db);
    double added = 0;
    std::size_t counted = 0;
    QStringList found;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = residentBytes();
        state.ResumeTiming();
        PlateImageListCache cache;
        found = cache.lists(store, p.name).imagesCovering(f.region.mid(0, 1));
        state.PauseTiming();
        added = residentBytes() - before;
        counted = cache.lists(store, p.name).countedBytes();
        state.ResumeTiming();
    }
    report(state, p, f.region.mid(0, 1), found);
    state.counters["map_rss_MB"] = added / megabyte;
    state.counters["map_counted_MB"] = double(counted) / megabyte;
    state.counters["list_text_MB"] = p.fileTextMegabytes;
}

void BM_KeptPick(benchmark::State& state)
{
    Fixture& f = fixture();
    Project& p = f.project(int(state.range(0)));
    const ObservationStore store(f.db);
    PlateImageListCache cache;
    cache.lists(store, p.name);
    const QVector<int> plates = f.region.mid(0, int(state.range(1)));
    QStringList found;
    for (auto _ : state) {
        found = cache.lists(store, p.name).imagesCovering(plates);
        benchmark::DoNotOptimize(found);
    }
    report(state, p, plates, found);
}

void BM_FirstPickAfterAdd(benchmark::State& state)
{
    Fixture& f = fixture();
    Project& p = f.project(int(state.range(0)));
    const ObservationStore store(f.db);
    PlateImageListCache cache;
    cache.lists(store, p.name);
    QVector<int> plates;
    QStringList found;
    double storeSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int image = int(p.paths.size());
        const QString path = f.addImage(p, &storeSeconds);
        // A click on a plate the new image covers.
        plates = f.platesOfImage(image).mid(0, 1);
        state.ResumeTiming();
        cache.imageRecorded(p.name, path, f.platesOfImage(image));
        found = cache.lists(store, p.name).imagesCovering(plates);
    }
    report(state, p, plates, found);
    state.counters["listed_the_added"] = found.contains(p.paths.back());
    state.counters["add_store_s"] = storeSeconds;
}

void sizesAndPicks(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"images", "selected"});
    for (int images : recordedImageCounts)
        for (int selected : {1, 10, 100})
            b->Args({images, selected});
}

BENCHMARK(BM_MapFromFile)->Apply(recordedImages)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeptPick)->Apply(sizesAndPicks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPickAfterAdd)->Apply(recordedImages)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
