// The kernel check of a meta-kernel that names a large file of zeros, which
// is no kernel: the check tells it from its first bytes and refuses it,
// whatever its size, instead of reading it whole as a text kernel; and one
// whose first line is "KPL/FK", the rest NULs, refused at its first NUL. The
// counter is the largest memory a check process held (its peak resident
// size); the files are sparse, so they cost no disk.
// Then the check of sound files of many segments, written by the toolkit's
// writers: a CK of one instrument's pointing in segments of five records,
// an SPK of as many bodies, a segment each, an SPK of a long chain of
// centres, and a binary PCK of one body's orientation in segments of two
// records. Its cost per segment stays the same whatever their number (the
// counter `s_per_segment`).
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
    state.counters["check_peak_MB"] = checkPeakMegabytes();
    state.counters["file_GB"] = double(state.range(0));
}
BENCHMARK(BM_CheckOfAMetaKernelNamingZeros)
    ->Args({1, 0})
    ->Args({3, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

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

// A binary PCK of `segments` type 2 segments of two records of degree 2,
// one body, each segment a minute and a half after the one before.
bool writeManySegmentPck(const QString& path, int segments)
{
    erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
    constexpr int records = 2;
    constexpr int degree = 2;
    constexpr double length = 45; // s, a record
    SpiceInt handle = 0;
    pckopn_c(QFile::encodeName(path).constData(), "many segments", 0, &handle);
    for (int segment = 0; segment < segments && !failed_c(); ++segment) {
        const double start = 182502219.476 + segment * records * length;
        double coefficients[records][3][degree + 1] = {};
        for (int r = 0; r < records; ++r) {
            coefficients[r][0][0] = 1.0; // right ascension of the pole
            coefficients[r][1][0] = 0.5; // declination
            coefficients[r][2][0] = (segment * records + r) * 1e-3; // prime meridian, turning
            coefficients[r][2][1] = 5e-4;
        }
        pckw02_c(handle, 2025143, "J2000", start, start + records * length, "segment", length, records, degree,
                 &coefficients[0][0][0], start);
    }
    pckcls_c(handle);
    const bool written = !failed_c();
    reset_c();
    return written;
}

// A ring of `bodies` bodies, each the centre of the one before, all in
// force together but for the pair that closes the ring, which holds later:
// sound. The chain's pairs come into force one by one from its far end
// back, so that a search for a loop from each new pair along those already
// in force would walk the whole chain each time.
bool writeChainOfCentres(const QString& path, int bodies)
{
    erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
    const SpiceDouble states[2][6] = {{1e4, 0, 0, 0, 3, 0}, {1e4, 3e3, 0, 0, 3, 0}};
    SpiceInt handle = 0;
    spkopn_c(QFile::encodeName(path).constData(), "chain", 0, &handle);
    for (int body = 0; body < bodies && !failed_c(); ++body) {
        const bool closing = body == bodies - 1;
        const SpiceDouble epochs[2] = {closing ? 20.0 * bodies : double(bodies - body),
                                       closing ? 30.0 * bodies : 10.0 * bodies};
        spkw09_c(handle, 2100000 + body, 2100000 + (body + 1) % bodies, "J2000", epochs[0], epochs[1], "chain", 1, 2,
                 states, epochs);
    }
    spkcls_c(handle);
    const bool written = !failed_c();
    reset_c();
    return written;
}

enum class Many { CkSegments, SpkBodies, ChainOfCentres, PckSegments };

// Files written once per size (the writers take a minute for the largest)
// and kept for the run.
struct ManySegments
{
    QTemporaryDir dir;
    QString path;
    bool written = false;
};

const ManySegments& manySegments(Many kind, int segments)
{
    static std::map<std::pair<Many, int>, std::unique_ptr<ManySegments>> files;
    std::unique_ptr<ManySegments>& made = files[{kind, segments}];
    if (!made) {
        made = std::make_unique<ManySegments>();
        const bool ck = kind == Many::CkSegments;
        const bool pck = kind == Many::PckSegments;
        made->path = made->dir.filePath(ck    ? QStringLiteral("many segments.bc")
                                        : pck ? QStringLiteral("many segments.bpc")
                                              : QStringLiteral("many bodies.bsp"));
        made->written = ck                        ? writeManySegmentCk(made->path, segments)
                        : pck                     ? writeManySegmentPck(made->path, segments)
                        : kind == Many::SpkBodies ? manybodyspk::write(made->path, segments)
                                                  : writeChainOfCentres(made->path, segments);
    }
    return *made;
}

void checkManySegments(benchmark::State& state, Many kind)
{
    const int segments = int(state.range(0));
    const ManySegments& file = manySegments(kind, segments);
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

void BM_CheckOfACkOfManySegments(benchmark::State& state) { checkManySegments(state, Many::CkSegments); }
BENCHMARK(BM_CheckOfACkOfManySegments)->Arg(40000)->Arg(120000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckOfAnSpkOfManyBodies(benchmark::State& state) { checkManySegments(state, Many::SpkBodies); }
BENCHMARK(BM_CheckOfAnSpkOfManyBodies)->Arg(40000)->Arg(120000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckOfABinaryPckOfManySegments(benchmark::State& state) { checkManySegments(state, Many::PckSegments); }
BENCHMARK(BM_CheckOfABinaryPckOfManySegments)
    ->Arg(40000)
    ->Arg(120000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CheckOfAChainOfCentres(benchmark::State& state) { checkManySegments(state, Many::ChainOfCentres); }
BENCHMARK(BM_CheckOfAChainOfCentres)->Arg(40000)->Arg(120000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
