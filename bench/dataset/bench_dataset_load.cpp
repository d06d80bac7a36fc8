// The whole Hayabusa data set loaded as the main window loads it (every
// kernel of the shared data, the 49,152-plate Itokawa DSK and the Phobos
// DSK), and the part of that load spent reading the same files first in the
// kernelcheck program. The check's cost is the second figure; the load
// without it is the first less the second. Then the check of one SPK of
// many bodies.
#include "datasetloader.h"
#include "kernelvetter.h"
#include "spicetoolkit.h"

#include "../../tests/support/hayabusadata.h"
#include "../../tests/support/manybodyspk.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

QStringList dataSet()
{
    using namespace hayabusa;
    QStringList paths;
    for (const char* k : join({bothImages(), {amicaAddendum, nirsAddendum, itokawaDsk, phobosDsk}}))
        paths << QString::fromStdString(dataPath(k));
    return paths;
}

// One load of the paths into an emptied toolkit, as the main window makes it.
void loadOnce(const QStringList& paths, DataSetLoadState& loadState)
{
    char action[] = "IGNORE";
    erract_c("SET", 0, action);
    kclear_c();
    DataSetLoader loader(loadState);
    benchmark::DoNotOptimize(loader.load(paths).size());
}

void BM_LoadDataSet(benchmark::State& state)
{
    const QStringList paths = dataSet();
    for (auto _ : state) {
        DataSetLoadState loadState;
        loadOnce(paths, loadState);
        if (loadState.dskPlateCount != 49152 && loadState.dskPlateCount != 840)
            state.SkipWithError("the DSK was not opened");
    }
    state.counters["files"] = paths.size();
}
BENCHMARK(BM_LoadDataSet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KernelCheckOfTheDataSet(benchmark::State& state)
{
    const QStringList paths = dataSet();
    for (auto _ : state) {
        const QVector<KernelVerdict> verdicts = KernelVetter().check(paths);
        for (const KernelVerdict& v : verdicts) {
            if (!v.accepted)
                state.SkipWithError("a kernel of the data set was refused");
        }
    }
}
BENCHMARK(BM_KernelCheckOfTheDataSet)->Unit(benchmark::kMillisecond)->UseRealTime();

// An SPK of 3,000 bodies, each in a segment of its own (740 kB): the check
// reads the file once, not once per body. Then the whole load of it with the
// leapseconds, check included.
struct ThreeThousandBodies
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("many bodies.bsp"));
    bool written = manybodyspk::write(path, 3000);
};

void BM_KernelCheckOfThreeThousandBodies(benchmark::State& state)
{
    const ThreeThousandBodies spk;
    for (auto _ : state) {
        if (!spk.written || !KernelVetter().check(spk.path).accepted)
            state.SkipWithError("the SPK was not written, or refused");
    }
    state.counters["bytes"] = double(QFileInfo(spk.path).size());
}
BENCHMARK(BM_KernelCheckOfThreeThousandBodies)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadThreeThousandBodies(benchmark::State& state)
{
    const ThreeThousandBodies spk;
    const QStringList paths{QString::fromStdString(hayabusa::dataPath(hayabusa::lsk)), spk.path};
    for (auto _ : state) {
        DataSetLoadState loadState;
        loadOnce(paths, loadState);
        if (!spk.written || loadState.loadedKernels.size() != 2)
            state.SkipWithError("the SPK was not written, or not loaded");
    }
}
BENCHMARK(BM_LoadThreeThousandBodies)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A mission's kernels, written by the toolkit's writers: a type 3 CK of a
// million records (61 MB), a type 13 SPK of a million states (53 MB), an
// SPK of 10,001 bodies and a CK of 5,000 segments, each checked alone. The
// check reads the records in bulk and evaluates each segment at a bounded
// set of epochs.
struct MissionKernels
{
    static constexpr int records = 1000000;
    QTemporaryDir dir;
    QString ck = dir.filePath(QStringLiteral("a million records.bc"));
    QString spk = dir.filePath(QStringLiteral("a million states.bsp"));
    QString bodies = dir.filePath(QStringLiteral("ten thousand and one bodies.bsp"));
    QString segments = dir.filePath(QStringLiteral("five thousand segments.bc"));
    bool written = write();

    bool write() const
    {
        erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
        std::vector<double> ticks(records), quats(size_t(records) * 4), av(size_t(records) * 3, 1e-4);
        std::vector<double> epochs(records), states(size_t(records) * 6, 0.0);
        for (int i = 0; i < records; ++i) {
            ticks[size_t(i)] = 629118861803.0 + 256.0 * i;
            epochs[size_t(i)] = 182502219.476 + i;
            quats[size_t(i) * 4] = std::cos(i * 1e-6);
            quats[size_t(i) * 4 + 3] = std::sin(i * 1e-6);
            states[size_t(i) * 6] = 10 + 1e-3 * i;
            states[size_t(i) * 6 + 3] = 1e-3;
        }
        SpiceInt handle = 0;
        ckopn_c(QFile::encodeName(ck).constData(), "mission", 0, &handle);
        const double starts[] = {ticks.front()};
        ckw03_c(handle, ticks.front(), ticks.back(), -130000, "J2000", SPICETRUE, "3", records, ticks.data(),
                reinterpret_cast<const double(*)[4]>(quats.data()), reinterpret_cast<const double(*)[3]>(av.data()),
                1, starts);
        ckcls_c(handle);
        spkopn_c(QFile::encodeName(spk).constData(), "mission", 0, &handle);
        spkw13_c(handle, -130, 2025143, "J2000", epochs.front(), epochs.back(), "13", 7, records,
                 reinterpret_cast<const double(*)[6]>(states.data()), epochs.data());
        spkcls_c(handle);
        // One instrument's pointing in 5,000 segments of ten records.
        ckopn_c(QFile::encodeName(segments).constData(), "segments", 0, &handle);
        for (int segment = 0; segment < 5000; ++segment) {
            const double* first = ticks.data() + segment * 20;
            ckw03_c(handle, first[0], first[9], -130000, "J2000", SPICETRUE, "3", 10, first,
                    reinterpret_cast<const double(*)[4]>(quats.data()),
                    reinterpret_cast<const double(*)[3]>(av.data()), 1, first);
        }
        ckcls_c(handle);
        const bool ok = !failed_c();
        reset_c();
        return ok && manybodyspk::write(bodies, 10001);
    }
};

const MissionKernels& missionKernels()
{
    static const MissionKernels kernels;
    return kernels;
}

void checkAlone(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        const KernelVerdict verdict = KernelVetter().check(path);
        if (!missionKernels().written || !verdict.accepted)
            state.SkipWithError(("the file was not written, or refused: " + verdict.reason).toStdString().c_str());
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / (1024 * 1024);
}

void BM_KernelCheckOfAMillionRecordCk(benchmark::State& state) { checkAlone(state, missionKernels().ck); }
BENCHMARK(BM_KernelCheckOfAMillionRecordCk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KernelCheckOfAMillionStateSpk(benchmark::State& state) { checkAlone(state, missionKernels().spk); }
BENCHMARK(BM_KernelCheckOfAMillionStateSpk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KernelCheckOfTenThousandAndOneBodies(benchmark::State& state) { checkAlone(state, missionKernels().bodies); }
BENCHMARK(BM_KernelCheckOfTenThousandAndOneBodies)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KernelCheckOfFiveThousandCkSegments(benchmark::State& state) { checkAlone(state, missionKernels().segments); }
BENCHMARK(BM_KernelCheckOfFiveThousandCkSegments)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load of the 10,001 bodies with the leapseconds, check included: the
// loader lists the first 1,024 and reads their coverage.
void BM_LoadTenThousandAndOneBodies(benchmark::State& state)
{
    const QStringList paths{QString::fromStdString(hayabusa::dataPath(hayabusa::lsk)), missionKernels().bodies};
    for (auto _ : state) {
        DataSetLoadState loadState;
        loadOnce(paths, loadState);
        if (loadState.spkObjectIds.size() != 1024)
            state.SkipWithError("the bodies were not listed");
    }
}
BENCHMARK(BM_LoadTenThousandAndOneBodies)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
