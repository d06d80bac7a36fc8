// The kernel check of a meta-kernel that names a large file of zeros, which
// is no kernel: the check tells it from its first bytes and refuses it,
// whatever its size, instead of reading it whole as a text kernel. The
// counter is the largest memory a check process held (its peak resident
// size); the files are sparse, so they cost no disk.
// Then the check of sound files of many segments, written by the toolkit's
// writers: a CK of one instrument's pointing in segments of five records,
// and an SPK of as many bodies, a segment each. Its cost per segment stays
// the same whatever their number (the counter `s_per_segment`).
#include "kernelvetter.h"
#include "spicetoolkit.h"

#include "../../tests/support/manybodyspk.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cmath>
#include <map>
#include <memory>

namespace {

// The largest memory a check process of this run has held so far.
double checkPeakMegabytes()
{
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    return double(children.ru_maxrss) / 1024.0;
}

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
    state.counters["check_peak_MB"] = checkPeakMegabytes();
    state.counters["file_GB"] = double(state.range(0));
}
BENCHMARK(BM_CheckOfAMetaKernelNamingZeros)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A CK of `segments` segments of five records with rates, one instrument,
// each segment a second of clock after the one before.
bool writeManySegmentCk(const QString& path, int segments)
{
    erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
    constexpr int records = 5;
    double quats[records][4] = {};
    double av[records][3] = {};
    for (int i = 0; i < records; ++i) {
        quats[i][0] = std::cos(i * 1e-3);
        quats[i][3] = std::sin(i * 1e-3);
        av[i][2] = 1e-4;
    }
    SpiceInt handle = 0;
    ckopn_c(QFile::encodeName(path).constData(), "many segments", 0, &handle);
    for (int segment = 0; segment < segments && !failed_c(); ++segment) {
        double ticks[records];
        for (int i = 0; i < records; ++i)
            ticks[i] = 629118861803.0 + segment * 256.0 + i * 50.0;
        ckw03_c(handle, ticks[0], ticks[records - 1], -130000, "J2000", SPICETRUE, "segment", records, ticks, quats,
                av, 1, ticks);
    }
    ckcls_c(handle);
    const bool written = !failed_c();
    reset_c();
    return written;
}

// Files written once per size (the writers take a minute for the largest)
// and kept for the run.
struct ManySegments
{
    QTemporaryDir dir;
    QString path;
    bool written = false;
};

const ManySegments& manySegments(bool ck, int segments)
{
    static std::map<std::pair<bool, int>, std::unique_ptr<ManySegments>> files;
    std::unique_ptr<ManySegments>& made = files[{ck, segments}];
    if (!made) {
        made = std::make_unique<ManySegments>();
        made->path = made->dir.filePath(ck ? QStringLiteral("many segments.bc") : QStringLiteral("many bodies.bsp"));
        made->written = ck ? writeManySegmentCk(made->path, segments) : manybodyspk::write(made->path, segments);
    }
    return *made;
}

void checkManySegments(benchmark::State& state, bool ck)
{
    const int segments = int(state.range(0));
    const ManySegments& file = manySegments(ck, segments);
    if (!file.written) {
        state.SkipWithError("the file cannot be written");
        return;
    }
    for (auto _ : state) {
        const KernelVerdict verdict = KernelVetter().check(file.path);
        if (!verdict.accepted)
            state.SkipWithError(("the file was refused: " + verdict.reason).toStdString().c_str());
    }
    state.counters["s_per_segment"] =
        benchmark::Counter(double(segments), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["MB"] = double(QFileInfo(file.path).size()) / (1024 * 1024);
    state.counters["check_peak_MB"] = checkPeakMegabytes();
}

void BM_CheckOfACkOfManySegments(benchmark::State& state) { checkManySegments(state, true); }
BENCHMARK(BM_CheckOfACkOfManySegments)->Arg(40000)->Arg(120000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckOfAnSpkOfManyBodies(benchmark::State& state) { checkManySegments(state, false); }
BENCHMARK(BM_CheckOfAnSpkOfManyBodies)->Arg(40000)->Arg(120000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
