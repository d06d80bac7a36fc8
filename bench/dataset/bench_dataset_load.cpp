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

void BM_LoadDataSet(benchmark::State& state)
{
    const QStringList paths = dataSet();
    char action[] = "IGNORE";
    erract_c("SET", 0, action);
    for (auto _ : state) {
        kclear_c();
        DataSetLoadState loadState;
        DataSetLoader loader(loadState);
        const DataSetLoadEvents events = loader.load(paths);
        benchmark::DoNotOptimize(events.size());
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
void BM_KernelCheckOfThreeThousandBodies(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many bodies.bsp"));
    if (!manybodyspk::write(path, 3000)) {
        state.SkipWithError("the SPK was not written");
        return;
    }
    for (auto _ : state) {
        if (!KernelVetter().check(path).accepted)
            state.SkipWithError("the SPK was refused");
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_KernelCheckOfThreeThousandBodies)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadThreeThousandBodies(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many bodies.bsp"));
    if (!manybodyspk::write(path, 3000)) {
        state.SkipWithError("the SPK was not written");
        return;
    }
    const QStringList paths{QString::fromStdString(hayabusa::dataPath(hayabusa::lsk)), path};
    char action[] = "IGNORE";
    erract_c("SET", 0, action);
    for (auto _ : state) {
        kclear_c();
        DataSetLoadState loadState;
        DataSetLoader loader(loadState);
        benchmark::DoNotOptimize(loader.load(paths).size());
        if (loadState.loadedKernels.size() != 2)
            state.SkipWithError("the SPK was not loaded");
    }
}
BENCHMARK(BM_LoadThreeThousandBodies)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
