// kernelfuzz COUNT SEED FOLDER [--words=header|trailer|data|all] [--kinds=bsp,bc,bpc,bds] [CHECK]:
// makes COUNT copies of the shared SPK, CK and DSK files, of a binary PCK of
// Itokawa's orientation and of a type 5 SPK and CK written here by the
// toolkit's writers, each with one to three words changed: header, summary,
// count or trailer words (record counts and sizes, subtypes, window sizes,
// interval counts, seconds per tick, degrees, GMs), or
// words of the data themselves (Chebyshev midpoints, radii and
// coefficients, states, epochs, quaternions and angular rates, PCK angles,
// DSK vertices), set to NaN, an infinity, 1e308, a denormal or a near or far
// number. It passes them through the kernel check and makes the
// application's later reads (kernellaterreads) of every copy the check
// accepts. Prints the counts, lists in FOLDER/died.txt each accepted copy
// whose reads then aborted, crashed or hung, and in FOLDER/nonfinite.txt
// each whose read-outs came out NaN or infinite with no error; those
// copies stay in FOLDER, the others are removed. Exits 1 when there was any.
// --words picks the kind of words changed (all by default; "header" leaves
// out the counts and trailers, which "trailer" takes alone), --kinds the
// files (by suffix: SPK, CK, binary PCK, DSK; all by default); CHECK names
// another kernel check program to try, e.g. an older build of it.
#include "kernelvetter.h"
#include "kernelreads.h"
#include "spicetoolkit.h"

#include "../../support/damagedkernels.h"
#include "../../support/hayabusadata.h"
#include "../../support/laterreads.h"
#include "../../support/typefivekernels.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

namespace {

using damagedkernels::intAt;

enum class Kind { Int, Double };

struct Word
{
    int offset; // in bytes
    Kind kind;
    const char* what;
    bool data = false; // a word of the data, not of the structure
    bool trailer = false; // a segment's count or trailer word
};

struct Source
{
    const char* path; // under the shared data folder
    const char* suffix;
    QByteArray bytes;
    std::vector<Word> words;
};

double doubleAt(const QByteArray& b, int offset)
{
    double value = 0;
    std::memcpy(&value, b.constData() + offset, sizeof value);
    return value;
}

bool whole(double value) { return std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e9; }

// The words of one segment's data, named by what they hold where the type
// is one the shared files use: SPK and PCK Chebyshev records (types 2 and
// 3), SPK states with their epochs (types 9 and 13), CK quaternions with
// their rates and epochs (type 3).
void dataWords(Source& s, SpiceInt begin, SpiceInt end, SpiceInt type, bool rates)
{
    const QByteArray& b = s.bytes;
    if (begin < 1 || end > b.size() / 8 || end - begin < 4)
        return;
    auto add = [&](SpiceInt address, const char* what) {
        s.words.push_back({int(address - 1) * 8, Kind::Double, what, true});
    };
    const bool spk = std::strcmp(s.suffix, "bsp") == 0;
    const bool pck = std::strcmp(s.suffix, "bpc") == 0;
    const double last = doubleAt(b, int(end - 1) * 8);
    const SpiceInt n = whole(last) ? SpiceInt(last) : 0;
    if ((spk || pck) && (type == 2 || type == 3)) {
        const double size = doubleAt(b, int(end - 2) * 8);
        const SpiceInt recordSize = whole(size) ? SpiceInt(size) : 0;
        if (recordSize < 3 || begin + n * recordSize - 1 > end - 4)
            return;
        for (SpiceInt at = begin; at < begin + n * recordSize; ++at) {
            const SpiceInt within = (at - begin) % recordSize;
            add(at, within == 0 ? "record midpoint" : within == 1 ? "record radius" : "Chebyshev coefficient");
        }
    } else if (spk && (type == 9 || type == 13)) {
        if (n < 1 || begin + 7 * n - 1 > end - 2)
            return;
        for (SpiceInt at = begin; at < begin + 6 * n; ++at)
            add(at, (at - begin) % 6 < 3 ? "state position" : "state velocity");
        for (SpiceInt at = begin + 6 * n; at < begin + 7 * n; ++at)
            add(at, "state epoch");
    } else if (!spk && !pck && type == 3) {
        const SpiceInt recordSize = rates ? 7 : 4;
        if (n < 1 || begin + (recordSize + 1) * n - 1 > end - 2)
            return;
        for (SpiceInt at = begin; at < begin + recordSize * n; ++at)
            add(at, (at - begin) % recordSize < 4 ? "quaternion" : "angular rate");
        for (SpiceInt at = begin + recordSize * n; at < begin + (recordSize + 1) * n; ++at)
            add(at, "pointing epoch");
    } else {
        for (SpiceInt at = begin; at <= end - 4; ++at)
            add(at, "data word");
    }
}

// The words at a segment's end where its type keeps its counts and what
// else tells how its words lie (record size, subtype, window size,
// interval count, seconds per tick, GM, degree); four for a type not
// listed.
int trailerWords(bool spk, bool pck, SpiceInt type)
{
    if (pck || (spk && (type == 2 || type == 3 || type == 8 || type == 12)))
        return 4;
    if (spk)
        return type == 5 || type == 9 || type == 13 ? 2 : type == 18 ? 3 : type == 20 ? 7 : 4;
    return type == 1 ? 1 : type == 3 ? 2 : type == 5 ? 5 : 4;
}

// A DAF's file record, every summary record's control words, every
// summary, and every segment's count and trailer words.
void dafWords(Source& s)
{
    const QByteArray& b = s.bytes;
    for (int offset : {8, 12, 76, 80, 84})
        s.words.push_back({offset, Kind::Int, "file record"});
    const SpiceInt nd = intAt(b, 8), ni = intAt(b, 12);
    const int summaryBytes = 8 * (nd + (ni + 1) / 2);
    for (double record = intAt(b, 76); record > 0 && (record - 1) * 1024 < b.size();) {
        const int at = int(record - 1) * 1024;
        for (int k = 0; k < 3; ++k)
            s.words.push_back({at + 8 * k, Kind::Double, "summary record"});
        const int count = int(doubleAt(b, at + 16));
        for (int i = 0; i < count; ++i) {
            const int summary = at + 24 + i * summaryBytes;
            for (int k = 0; k < nd; ++k)
                s.words.push_back({summary + 8 * k, Kind::Double, "summary"});
            for (int k = 0; k < ni; ++k)
                s.words.push_back({summary + 8 * nd + 4 * k, Kind::Int, "summary"});
            const SpiceInt end = intAt(b, summary + 8 * nd + 4 * (ni - 1));
            const SpiceInt begin = intAt(b, summary + 8 * nd + 4 * (ni - 2));
            // SPK and CK summaries give the type third, binary PCK ones second.
            const SpiceInt type = intAt(b, summary + 8 * nd + 4 * (ni == 5 ? 2 : std::strcmp(s.suffix, "bc") ? 3 : 2));
            const int trailer = trailerWords(std::strcmp(s.suffix, "bsp") == 0, ni == 5, type);
            for (int k = 0; k < trailer && end - 1 - k >= 0; ++k)
                s.words.push_back({(end - 1 - k) * 8, Kind::Double, "count or trailer word", false, true});
            const bool rates = std::strcmp(s.suffix, "bc") == 0 && intAt(b, summary + 8 * nd + 12) != 0;
            dataWords(s, begin, end, type, rates);
        }
        const double next = doubleAt(b, at);
        record = next == record ? 0 : next;
    }
}

// A DSK's file record, its directory record, the DLA words before the
// segment, and the segment's integer and double headers.
void dskWords(Source& s, const QString& path)
{
    const QByteArray& b = s.bytes;
    for (int offset = 68; offset < 88; offset += 4)
        s.words.push_back({offset, Kind::Int, "file record"});
    const int directory = (2 + intAt(b, 68) + intAt(b, 76) - 1) * 1024;
    for (int k = 0; k < 12; ++k)
        s.words.push_back({directory + 4 * k, Kind::Int, "directory record"});
    const kernelreads::DskSegment dsk = kernelreads::openDsk(QFile::encodeName(path).constData());
    if (dsk.opened)
        dascls_c(dsk.handle);
    reset_c();
    if (!dsk.found)
        return;
    for (int address = 1; address <= dsk.descriptor.ibase + 12; ++address) {
        const int offset = damagedkernels::dasOffset(b, 3, address);
        if (offset >= 0)
            s.words.push_back({offset, Kind::Int, address <= dsk.descriptor.ibase ? "segment list" : "segment header"});
    }
    for (int address = dsk.descriptor.dbase + 1; address <= dsk.descriptor.dbase + 34; ++address) {
        const int offset = damagedkernels::dasOffset(b, 2, address);
        if (offset >= 0)
            s.words.push_back({offset, Kind::Double, "segment header"});
    }
    // The vertices, after the ten doubles of the spatial index.
    for (int address = dsk.descriptor.dbase + 11; address <= dsk.descriptor.dbase + 10 + 3 * dsk.vertexCount;
         ++address) {
        const int offset = damagedkernels::dasOffset(b, 2, address);
        if (offset >= 0)
            s.words.push_back({offset, Kind::Double, "vertex", true});
    }
}

// A binary PCK of Itokawa's orientation over both images' times, written by
// the toolkit's writer from the shared text PCK's pole and prime meridian
// (right ascension 90.02564 deg, declination -67.02704 deg, meridian
// 129.73 deg + 712.14376110 deg a day): one Chebyshev record of degree 2
// every two days.
bool writeOrientationPck(const QString& path)
{
    QFile::remove(path);
    const double first = 180400000.0;
    const double interval = 2 * 86400.0;
    const int records = 13;
    const double degree = 0.017453292519943295;
    std::vector<double> coefficients;
    for (int i = 0; i < records; ++i) {
        const double middle = first + (i + 0.5) * interval;
        const double days = middle / 86400.0;
        const double rate = 712.14376110 * degree / 86400.0; // radians a second
        const double angles[3][2] = {{90.02564 * degree, 0},
                                     {-67.02704 * degree, 0},
                                     {std::fmod(129.73 + 712.14376110 * days, 360.0) * degree, rate * interval / 2}};
        for (const auto& angle : angles)
            coefficients.insert(coefficients.end(), {angle[0], angle[1], 0.0});
    }
    SpiceInt handle = 0;
    pckopn_c(QFile::encodeName(path).constData(), "orientation", 0, &handle);
    pckw02_c(handle, 2025143, "J2000", first, first + records * interval, "ITOKAWA", interval, records, 2,
             coefficients.data(), first);
    pckcls_c(handle);
    const bool written = !failed_c();
    reset_c();
    return written;
}

// An SPK of a type 5 segment (a circular heliocentric orbit, 150 states an
// hour apart, about the AMICA image's time) and a CK of type 5 segments of
// each subtype (a slow turn about z, 150 records), written by the
// toolkit's writers, so that their counts and trailers are changed too.
bool writeTypeFiveKernels(const QString& spkPath, const QString& ckPath)
{
    QFile::remove(spkPath);
    QFile::remove(ckPath);
    const int n = 150;
    std::vector<double> epochs, states, ticks;
    typefivekernels::circularOrbit(n, 182500000.0, &epochs, &states);
    for (int i = 0; i < n; ++i)
        ticks.push_back(629118861803.0 + 100.0 * i);
    SpiceInt handle = 0;
    spkopn_c(QFile::encodeName(spkPath).constData(), "type 5", 0, &handle);
    spkw05_c(handle, -905, 10, "J2000", epochs.front(), epochs.back(), "5", typefivekernels::sunGm, n,
             reinterpret_cast<const double(*)[6]>(states.data()), epochs.data());
    spkcls_c(handle);
    const double starts[2] = {ticks[0], ticks[75]};
    ckopn_c(QFile::encodeName(ckPath).constData(), "type 5", 0, &handle);
    for (int subtype = 0; subtype < 4; ++subtype) {
        const std::vector<double> packets = typefivekernels::turningPackets(subtype, n);
        ckw05_c(handle, subtype, 7, ticks.front(), ticks.back(), -130000 - subtype, "J2000", SPICETRUE, "5", n,
                ticks.data(), packets.data(), typefivekernels::secondsPerTick, 2, starts);
    }
    ckcls_c(handle);
    const bool written = !failed_c();
    reset_c();
    return written;
}

// A new value for a data word: what a bad disk, a cut download or a
// careless writer leaves there.
void mutateData(QByteArray& b, const Word& w, std::mt19937& random)
{
    const double old = doubleAt(b, w.offset);
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             1e308,
                             -1e308,
                             std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min(),
                             0,
                             -old,
                             old * 2,
                             old + 1,
                             old * 1e6};
    damagedkernels::putDouble(b, w.offset, values[random() % (sizeof values / sizeof values[0])]);
}

// A new value for the word: a near or far number, its sign turned, zero,
// a power of two, or for a double NaN or infinity.
void mutate(QByteArray& b, const Word& w, std::mt19937& random)
{
    if (w.data) {
        mutateData(b, w, random);
        return;
    }
    std::uniform_int_distribution<int> choice(0, 9);
    const int how = choice(random);
    if (w.kind == Kind::Int) {
        const qint32 old = intAt(b, w.offset);
        const qint32 values[] = {old + 1, old - 1, 0, -old, old * 2, old + 1000, 1 << (random() % 31),
                                 std::numeric_limits<qint32>::max(), qint32(random()), old / 2};
        damagedkernels::putInt(b, w.offset, values[how]);
    } else {
        const double old = doubleAt(b, w.offset);
        const double values[] = {old + 1,
                                 old - 1,
                                 0,
                                 -old,
                                 old * 2,
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::ldexp(1.0, int(random() % 64)),
                                 std::numeric_limits<double>::infinity(),
                                 double(random() % 4096),
                                 old / 2};
        damagedkernels::putDouble(b, w.offset, values[how]);
    }
}

QString sourceName(const Source& s)
{
    if (s.path)
        return QString::fromLatin1(s.path);
    return QLatin1String(std::strcmp(s.suffix, "bpc") == 0   ? "binary PCK"
                         : std::strcmp(s.suffix, "bsp") == 0 ? "type 5 SPK"
                                                              : "type 5 CK");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args;
    QString words = QStringLiteral("all");
    QStringList kinds{QStringLiteral("bsp"), QStringLiteral("bc"), QStringLiteral("bpc"), QStringLiteral("bds")};
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--words=")))
            words = arg.mid(8);
        else if (arg.startsWith(QLatin1String("--kinds=")))
            kinds = arg.mid(8).split(QLatin1Char(','));
        else
            args << arg;
    }
    if ((args.size() != 3 && args.size() != 4) ||
        !QStringList{QStringLiteral("header"), QStringLiteral("trailer"), QStringLiteral("data"),
                     QStringLiteral("all")}
             .contains(words)) {
        std::fprintf(stderr, "usage: kernelfuzz COUNT SEED FOLDER [--words=header|trailer|data|all] [--kinds=bsp,bc,bpc,bds] "
                             "[CHECK]\n");
        return 2;
    }
    const int count = args[0].toInt();
    std::mt19937 random(unsigned(args[1].toInt()));
    const QString folder = args[2];
    QDir().mkpath(folder);
    erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
    errprt_c("SET", 0, const_cast<SpiceChar*>("NONE"));

    const QString pck = folder + QStringLiteral("/itokawa-orientation.bpc");
    const QString spk5 = folder + QStringLiteral("/type-5.bsp");
    const QString ck5 = folder + QStringLiteral("/type-5.bc");
    if (!writeOrientationPck(pck) || !writeTypeFiveKernels(spk5, ck5)) {
        std::fprintf(stderr, "cannot write the kernels in %s\n", qPrintable(folder));
        return 2;
    }
    std::vector<Source> sources{{hayabusa::amicaSpk1, "bsp", {}, {}}, {hayabusa::nirsSpk0, "bsp", {}, {}},
                                {hayabusa::de405s, "bsp", {}, {}},    {hayabusa::amicaCk0, "bc", {}, {}},
                                {hayabusa::nirsCk0, "bc", {}, {}},    {hayabusa::phobosDsk, "bds", {}, {}},
                                {hayabusa::itokawaDsk, "bds", {}, {}}, {nullptr, "bpc", {}, {}},
                                {nullptr, "bsp", {}, {}},              {nullptr, "bc", {}, {}}};
    for (Source& s : sources) {
        const QString written = std::strcmp(s.suffix, "bpc") == 0 ? pck : std::strcmp(s.suffix, "bsp") == 0 ? spk5 : ck5;
        const QString path = s.path ? damagedkernels::shared(s.path) : written;
        s.bytes = damagedkernels::readAll(path);
        if (std::strcmp(s.suffix, "bds") == 0)
            dskWords(s, path);
        else
            dafWords(s);
        // Only the words asked for.
        s.words.erase(std::remove_if(s.words.begin(), s.words.end(),
                                     [&](const Word& w) {
                                         return (words == QLatin1String("header") && (w.data || w.trailer)) ||
                                                (words == QLatin1String("trailer") && !w.trailer) ||
                                                (words == QLatin1String("data") && !w.data);
                                     }),
                      s.words.end());
        const size_t data = size_t(std::count_if(s.words.begin(), s.words.end(), [](const Word& w) { return w.data; }));
        std::printf("%s: %zu words to change (%zu of the data)\n", qPrintable(sourceName(s)), s.words.size(), data);
    }
    for (const QString& written : {pck, spk5, ck5})
        QFile::remove(written);
    sources.erase(std::remove_if(sources.begin(), sources.end(),
                                 [&](const Source& s) {
                                     return s.words.empty() || !kinds.contains(QLatin1String(s.suffix));
                                 }),
                  sources.end());
    if (sources.empty()) {
        std::fprintf(stderr, "no words of those kinds to change\n");
        return 2;
    }

    QElapsedTimer clock;
    clock.start();
    QStringList paths;
    QStringList recipes;
    for (int i = 0; i < count; ++i) {
        const Source& s = sources[size_t(i) % sources.size()];
        QByteArray bytes = s.bytes;
        QString recipe = sourceName(s);
        // Data words outnumber the others by far: the copies change those,
        // the headers and summaries, or the segments' counts and trailers,
        // in equal shares where a source has them.
        std::vector<const Word*> pool[3];
        for (const Word& w : s.words)
            pool[w.data ? 1 : w.trailer ? 2 : 0].push_back(&w);
        std::vector<int> sides;
        for (int k = 0; k < 3; ++k) {
            if (!pool[k].empty())
                sides.push_back(k);
        }
        const int side = sides[random() % sides.size()];
        const int changes = 1 + int(random() % 3);
        for (int k = 0; k < changes; ++k) {
            const Word& w = *pool[side][random() % pool[side].size()];
            mutate(bytes, w, random);
            recipe += QStringLiteral(" | %1 at byte %2").arg(QLatin1String(w.what)).arg(w.offset);
        }
        const QString path =
            QStringLiteral("%1/fuzz-%2.%3").arg(folder).arg(i, 5, 10, QLatin1Char('0')).arg(QLatin1String(s.suffix));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
        paths << path;
        recipes << recipe;
    }

    const KernelVetter vetter(args.size() == 4 ? args[3] : KernelVetter::defaultProgram());
    const QVector<KernelVerdict> verdicts = vetter.check(paths);
    const qint64 checkMs = clock.elapsed();
    std::vector<int> accepted;
    for (int i = 0; i < paths.size(); ++i) {
        if (verdicts[i].accepted)
            accepted.push_back(i);
    }

    std::atomic<size_t> next{0};
    std::mutex lock;
    QStringList died;
    QStringList nonFinite;
    std::vector<bool> keep(size_t(paths.size()), false);
    auto work = [&]() {
        for (size_t k = next++; k < accepted.size(); k = next++) {
            const int i = accepted[k];
            const laterreads::Outcome outcome = laterreads::readLater(paths[i], 20);
            const QString named = paths[i] + QStringLiteral(" (") + recipes[i] + QStringLiteral("): ");
            std::lock_guard<std::mutex> hold(lock);
            if (!outcome.died.isEmpty())
                died << named + outcome.died.simplified();
            else if (!outcome.nonFinite.isEmpty())
                nonFinite << named + outcome.nonFinite;
            keep[size_t(i)] = !outcome.died.isEmpty() || !outcome.nonFinite.isEmpty();
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back(work);
    for (std::thread& t : workers)
        t.join();
    // The copies that passed or were refused are not needed again; the
    // ones the lists name are kept to be looked at.
    for (int i = 0; i < paths.size(); ++i) {
        if (!keep[size_t(i)])
            QFile::remove(paths[i]);
    }

    for (const auto& list : {std::make_pair("died.txt", &died), std::make_pair("nonfinite.txt", &nonFinite)}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(list.first));
        if (file.open(QIODevice::WriteOnly | QIODevice::Text))
            QTextStream(&file) << list.second->join(QLatin1Char('\n')) << '\n';
    }
    std::printf("files made %d, refused %d, accepted %zu, accepted then died %d, accepted then non-finite %d; "
                "check %.1f s, all %.1f s\n",
                count, count - int(accepted.size()), accepted.size(), died.size(), nonFinite.size(), checkMs / 1000.0,
                clock.elapsed() / 1000.0);
    for (const QString& line : died)
        std::printf("died: %s\n", qPrintable(line));
    for (const QString& line : nonFinite)
        std::printf("non-finite: %s\n", qPrintable(line));
    return died.isEmpty() && nonFinite.isEmpty() ? 0 : 1;
}
