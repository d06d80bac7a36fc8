// Coverage of one AMICA image of Itokawa on DSKs of about 1k, 4k, 16k and
// 49k plates (three coarse copies written here and the real 64q model), time
// per image split into DSK reads, intercepts and database writes:
//   "plain"   - every plate read for each image, the intercept before the
//               facing test, no field of view, every write committed alone;
//   "ordered" - plates read once per run (with the finer intercept index
//               made then), the facing test and the detector before the
//               intercept, one transaction per image; on the 49k model also
//               on the file's own index, whose plates must be the same.
// Then Make on the 49k model, one transaction beside one commit per plate,
// and the log-log slope of the ordered time per image against plate count.
// Targets: under 3 s per image and under 2 s for Make on the 49k model.
#include "imagecoverage.h"
#include "observationstore.h"
#include "spicetoolkit.h"

#include "../../tests/support/hayabusadata.h"
#include "../../tests/support/testdsk.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

constexpr double epoch = 182502350.0; // inside the first AMICA slices

struct Model
{
    std::string dsk;
    int plates = 0;
};

struct Fixture
{
    QTemporaryDir dir;
    std::vector<Model> models;
    QString utc;
    ObservationSetup setup{"ITOKAWA", "IAU_ITOKAWA", "HAYABUSA", -130102};
    int connections = 0;

    Fixture()
    {
        char action[] = "IGNORE";
        erract_c("SET", 0, action);
        using namespace hayabusa;
        for (const char* k : join({baseKernels(), {amicaIk}, amicaSlices()}))
            furnsh_c(dataPath(k).c_str());
        char text[40] = {};
        et2utc_c(epoch, "ISOC", 3, sizeof text, text);
        utc = QString::fromLatin1(text);

        const std::string real = dataPath(itokawaDsk);
        const int grids[][2] = {{32, 18}, {64, 34}, {128, 66}};
        for (const auto& g : grids) {
            const testdsk::Mesh mesh = testdsk::coarseCopy(real, g[0], g[1]);
            const std::string file = (dir.path() + QString("/itokawa_%1.bds").arg(mesh.plates.size())).toStdString();
            std::string error;
            if (mesh.plates.empty() || !testdsk::writeDsk(file, mesh, &error)) {
                std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), error.c_str());
                std::exit(1);
            }
            models.push_back({file, int(mesh.plates.size())});
        }
        models.push_back({real, 49152});
    }

    // A new SQLite file with one project on `model`, made in one transaction.
    QSqlDatabase newDatabase(const Model& model, const DskShape& shape)
    {
        const QString name = QString("c%1").arg(connections++);
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(dir.path() + "/" + name + ".sqlite");
        db.open();
        ObservationStore store(db);
        ProjectRecord project;
        project.name = "AMICA";
        project.instrumentKernel = QString::fromStdString(hayabusa::dataPath(hayabusa::amicaIk));
        project.shapeModel = QString::fromStdString(model.dsk);
        QString error;
        if (!store.makeProject(project, shape, &error)) {
            std::fprintf(stderr, "Make failed: %s\n", qPrintable(error));
            std::exit(1);
        }
        return db;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Every plate read one at a time, as a run that keeps nothing between images does.
void readPlatesOneByOne(const DskShape& shape)
{
    const SpiceInt handle = shape.handle();
    const SpiceDLADescr& dla = shape.descriptor();
    SpiceInt nv = 0, np = 0;
    dskz02_c(handle, &dla, &nv, &np);
    double sum = 0;
    for (SpiceInt p = 1; p <= np; ++p) {
        SpiceInt n = 0;
        SpiceInt ids[1][3];
        SpiceDouble normal[3], v[1][3];
        dskp02_c(handle, &dla, p, 1, &n, ids);
        dskn02_c(handle, &dla, p, normal);
        for (int k = 0; k < 3; ++k) {
            dskv02_c(handle, &dla, ids[0][k], 1, &n, v);
            sum += v[0][0];
        }
    }
    benchmark::DoNotOptimize(sum);
}

std::map<int, double> orderedSeconds; // plates -> time per image

void report(benchmark::State& state, int plates, int seen, double reads, double intercepts, double writes)
{
    state.counters["plates"] = plates;
    state.counters["seen"] = seen;
    state.counters["reads_s"] = reads;
    state.counters["intercepts_s"] = intercepts;
    state.counters["writes_s"] = writes;
    state.counters["per_image_s"] = reads + intercepts + writes;
}

void BM_PlainImage(benchmark::State& state)
{
    Fixture& f = fixture();
    const Model& model = f.models[size_t(state.range(0))];
    const DskShape shape(QString::fromStdString(model.dsk));
    QSqlDatabase db = f.newDatabase(model, shape);
    ObservationStore store(db);
    SpiceDouble sc[3], lt;
    SpiceDouble toTarget[3];
    spkpos_c("ITOKAWA", epoch, "IAU_ITOKAWA", "LT+S", "-130", toTarget, &lt);
    vminus_c(toTarget, sc);
    double reads = 0, intercepts = 0, writes = 0;
    int seen = 0, images = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        readPlatesOneByOne(shape);
        const auto t1 = Clock::now();
        const QVector<int> plates = seenPlates(shape, sc, nullptr, CoverageOrder::InterceptFirst);
        const auto t2 = Clock::now();
        store.recordImage("AMICA", QString("/images/plain%1.fits").arg(images++), f.utc, plates, nullptr,
                          StoreWriteMode::PerStatement);
        const auto t3 = Clock::now();
        reads += seconds(t0, t1);
        intercepts += seconds(t1, t2);
        writes += seconds(t2, t3);
        seen = plates.size();
        state.SetIterationTime(seconds(t0, t3));
    }
    report(state, model.plates, seen, reads / images, intercepts / images, writes / images);
}

std::map<DskShape::Index, QVector<int>> plates49k; // the 49k model's plates by index

void BM_OrderedImage(benchmark::State& state)
{
    Fixture& f = fixture();
    const Model& model = f.models[size_t(state.range(0))];
    const auto index = state.range(1) ? DskShape::Index::AsFiled : DskShape::Index::Finer;
    double reads = 0, intercepts = 0, writes = 0;
    int seen = 0, images = 0;
    bool finer = false;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const DskShape shape(QString::fromStdString(model.dsk), index); // once per run of images
        finer = shape.tracesOnFinerIndex();
        const auto t1 = Clock::now();
        QSqlDatabase db = f.newDatabase(model, shape);
        ObservationStore store(db);
        const auto t2 = Clock::now();
        const ImageCoverage coverage = computeImageCoverage(shape, f.utc, f.setup, "/images/ordered.fits");
        const auto t3 = Clock::now();
        store.recordImage("AMICA", "/images/ordered.fits", f.utc, coverage.plates);
        const auto t4 = Clock::now();
        reads += seconds(t0, t1);
        intercepts += seconds(t2, t3);
        writes += seconds(t3, t4);
        seen = coverage.plates.size();
        if (model.plates == 49152)
            plates49k[index] = coverage.plates;
        ++images;
        state.SetIterationTime(seconds(t0, t1) + seconds(t2, t4));
    }
    report(state, model.plates, seen, reads / images, intercepts / images, writes / images);
    state.counters["finer_index"] = finer;
    if (plates49k.size() == 2)
        state.counters["same_plates_both_indexes"] = plates49k[DskShape::Index::Finer] == plates49k[DskShape::Index::AsFiled];
    if (index == DskShape::Index::Finer)
        orderedSeconds[model.plates] = (reads + intercepts + writes) / images;
}

// The reorder alone, without the detector's cut.
void BM_FacingFirstNoFieldOfView(benchmark::State& state)
{
    Fixture& f = fixture();
    const Model& model = f.models[size_t(state.range(0))];
    const DskShape shape(QString::fromStdString(model.dsk));
    SpiceDouble sc[3], lt, toTarget[3];
    spkpos_c("ITOKAWA", epoch, "IAU_ITOKAWA", "LT+S", "-130", toTarget, &lt);
    vminus_c(toTarget, sc);
    int seen = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const QVector<int> plates = seenPlates(shape, sc);
        state.SetIterationTime(seconds(t0, Clock::now()));
        seen = plates.size();
    }
    state.counters["plates"] = model.plates;
    state.counters["seen"] = seen;
}

void BM_Make(benchmark::State& state)
{
    Fixture& f = fixture();
    const Model& model = f.models.back();
    const DskShape shape(QString::fromStdString(model.dsk));
    const StoreWriteMode mode = state.range(0) ? StoreWriteMode::PerStatement : StoreWriteMode::OneTransaction;
    for (auto _ : state) {
        const QString name = QString("make%1").arg(f.connections++);
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(f.dir.path() + "/" + name + ".sqlite");
        db.open();
        ObservationStore store(db);
        ProjectRecord project;
        project.name = "AMICA";
        project.instrumentKernel = "amica31.ti";
        project.shapeModel = QString::fromStdString(model.dsk);
        const auto t0 = Clock::now();
        QString error;
        if (!store.makeProject(project, shape, &error, {}, mode))
            state.SkipWithError(qPrintable(error));
        state.SetIterationTime(seconds(t0, Clock::now()));
    }
    state.counters["plates"] = model.plates;
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < 4; ++i)
        b->Arg(i);
}

BENCHMARK(BM_OrderedImage)
    ->ArgNames({"model", "as_filed"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FacingFirstNoFieldOfView)->Apply(sizes)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// One commit per statement costs seconds per thousand plates on a disk: the
// plain form runs on the 49k model only.
BENCHMARK(BM_PlainImage)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Make)->ArgName("per_statement")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (orderedSeconds.size() >= 2) {
        // Least-squares slope of log(time per image) against log(plates).
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const double n = double(orderedSeconds.size());
        for (const auto& [plates, s] : orderedSeconds) {
            const double x = std::log(double(plates)), y = std::log(s);
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        std::printf("log-log slope of the ordered time per image against plate count: %.2f\n",
                    (n * sxy - sx * sy) / (n * sxx - sx * sx));
    }
    std::printf("hardware threads: %u\n", std::thread::hardware_concurrency());
    benchmark::Shutdown();
    return 0;
}
