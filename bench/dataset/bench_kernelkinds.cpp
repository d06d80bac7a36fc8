// The kernel check of a meta-kernel that names a large file of zeros, which
// is no kernel: the check tells it from its first bytes and refuses it,
// whatever its size, instead of reading it whole as a text kernel; and one
// whose first line is "KPL/FK", the rest NULs, refused at its first NUL. The
// counter is the largest memory a check process held (its peak resident
// size); the files are sparse, so they cost no disk.
#include "kernelvetter.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

// range(0): the file's size in GB; range(1): 1 when its first line is
// "KPL/FK".
void BM_CheckOfAMetaKernelNamingZeros(benchmark::State& state)
{
    QTemporaryDir dir;
    const bool idWord = state.range(1) == 1;
    const QString zeros = dir.filePath(QLatin1String(idWord ? "zeros.tf" : "zeros.bsp"));
    const QString meta = dir.filePath(QStringLiteral("zeros.tm"));
    {
        QFile out(zeros);
        if (!out.open(QIODevice::WriteOnly) || (idWord && out.write("KPL/FK\n") != 7) ||
            !out.resize(state.range(0) << 30)) {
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
    const QLatin1String reason(idWord ? "byte 8 is a NUL or control byte, which no text kernel holds"
                                      : "not a SPICE kernel");
    for (auto _ : state) {
        const KernelVerdict verdict = KernelVetter().check(meta);
        if (verdict.accepted || !verdict.reason.endsWith(reason))
            state.SkipWithError("the file of zeros was not refused at its first bytes");
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["check_peak_MB"] = double(children.ru_maxrss) / 1024.0;
    state.counters["file_GB"] = double(state.range(0));
}
BENCHMARK(BM_CheckOfAMetaKernelNamingZeros)
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
