// The kernel check of a meta-kernel that names a large file of zeros, which
// is no kernel: the check tells it from its first bytes and refuses it,
// whatever its size, instead of reading it whole as a text kernel. The
// counter is the largest memory a check process held (its peak resident
// size); the files are sparse, so they cost no disk.
#include "kernelvetter.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

void BM_CheckOfAMetaKernelNamingZeros(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString zeros = dir.filePath(QStringLiteral("zeros.bsp"));
    const QString meta = dir.filePath(QStringLiteral("zeros.tm"));
    {
        QFile out(zeros);
        if (!out.open(QIODevice::WriteOnly) || !out.resize(state.range(0) << 30)) {
            state.SkipWithError("the file of zeros cannot be made");
            return;
        }
    }
    {
        // The temporary folder's path is short enough for one string.
        QFile out(meta);
        const QByteArray text = "KPL/MK\n\\begindata\nKERNELS_TO_LOAD = ( '" + QFile::encodeName(zeros) +
                                "' )\n\\begintext\n";
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
            state.SkipWithError("the meta-kernel cannot be written");
            return;
        }
    }
    for (auto _ : state) {
        const KernelVerdict verdict = KernelVetter().check(meta);
        if (verdict.accepted || !verdict.reason.endsWith(QLatin1String("not a SPICE kernel")))
            state.SkipWithError("the file of zeros was not refused as no kernel");
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["check_peak_MB"] = double(children.ru_maxrss) / 1024.0;
    state.counters["file_GB"] = double(state.range(0));
}
BENCHMARK(BM_CheckOfAMetaKernelNamingZeros)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
