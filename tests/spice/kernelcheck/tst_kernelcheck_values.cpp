// The values inside SPK, CK and binary PCK segments: copies of the shared
// kernels with one data word changed (coefficients, states, midpoints,
// radii, epochs, quaternions; NaN, infinities, 1e308, denormals) go through
// the check, and every copy it accepts goes through the application's later
// reads in a process of their own (positions, attitude, the illumination
// read with light time and stellar aberration, HAYABUSA_HP and the target's
// orientation), which must come to an end and show only finite values.
// Besides: files the toolkit's own writers make at the edges the check must
// know (record directories, the PCK degree the toolkit can evaluate, rings
// of centres, many records).
#include "kernelvetter.h"
#include "spicetoolkit.h"

#include "../../support/damagedkernels.h"
#include "../../support/hayabusadata.h"
#include "../../support/laterreads.h"
#include "../../support/textkernels.h"
#include "../../support/typefivekernels.h"
#include "../../support/untiedwriters.h"
#include "../../support/vetteddamage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using damagedkernels::fixture;
using damagedkernels::shared;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double denormal = std::numeric_limits<double>::denorm_min();

// A segment as the toolkit reads it from the untouched file: its
// integers, and all its data words.
struct Segment
{
    SpiceInt ic[6] = {};
    std::vector<double> words;
    long long begin = 0; // DAF address of its first word
    long long n() const { return (long long)words.size(); }
    double fromEnd(int k) const { return words[size_t(n() - k)]; }
};

Segment segmentOf(const QString& path, int number, int ni = 6)
{
    Segment s;
    SpiceInt handle = 0;
    dafopr_c(QFile::encodeName(path).constData(), &handle);
    dafbfs_c(handle);
    SpiceBoolean found = SPICEFALSE;
    for (int i = 0; i < number; ++i)
        daffna_c(&found);
    SpiceDouble summary[5] = {};
    SpiceDouble dc[2] = {};
    dafgs_c(summary);
    dafus_c(summary, 2, ni, dc, s.ic);
    const SpiceInt begin = s.ic[ni - 2];
    const SpiceInt end = s.ic[ni - 1];
    s.begin = begin;
    s.words.resize(size_t(end - begin + 1));
    dafgda_c(handle, begin, end, s.words.data());
    dafcls_c(handle);
    return s;
}

// Where a word lies in a segment, counted from the segment's first word.
// SPK type 2: record k of size rsize (the last word but one).
long long chebyshev(const Segment& s, long long record, int word)
{
    return record * (long long)s.fromEnd(2) + word;
}
// SPK type 9: n states of six words, then n epochs, then the directory.
long long states9(const Segment& s) { return (long long)s.fromEnd(1); }
// CK type 3 with rates: records of seven words, then the ticks, their
// directory, the interval starts, theirs, and the two counts.
long long records3(const Segment& s) { return (long long)s.fromEnd(1); }

enum class Expect { Refused, Either };

struct Row
{
    const char* name;
    const char* source;
    int segment; // from 1
    long long (*word)(const Segment&);
    double (*value)(const Segment&, double old);
    Expect expect;
    const char* reasonPart;
};

#define SET(v) [](const Segment&, double) { return double(v); }

// The shared AMICA SPK slice: segment 1 Itokawa about the Sun (type 2),
// segment 2 Hayabusa about Itokawa (type 9, 264 states, so a directory of
// two), segment 3 the Sun (type 2). The CK slice: one type 3 segment of 21
// records with rates and one interval.
const Row rows[] = {
    // Chebyshev records: the last record's coefficients, midpoint, radius.
    {"coefficient-nan", hayabusa::amicaSpk1, 1, [](const Segment& s) { return chebyshev(s, 0, 4); }, SET(nan),
     Expect::Refused, "not a finite number (nan)"},
    {"coefficient-inf", hayabusa::amicaSpk1, 1, [](const Segment& s) { return chebyshev(s, 0, 2); }, SET(inf),
     Expect::Refused, "not a finite number (inf)"},
    {"coefficient-minus-inf", hayabusa::amicaSpk1, 3, [](const Segment& s) { return chebyshev(s, 0, 3); },
     SET(-inf), Expect::Refused, "not a finite number (-inf)"},
    {"coefficient-1e308", hayabusa::amicaSpk1, 1, [](const Segment& s) { return chebyshev(s, 0, 2); }, SET(1e308),
     Expect::Refused, "its coefficients reach 1e+308"},
    {"coefficient-1e20", hayabusa::amicaSpk1, 3, [](const Segment& s) { return chebyshev(s, 0, 2); }, SET(1e20),
     Expect::Refused, "its coefficients reach 1e+20"},
    {"coefficient-denormal", hayabusa::amicaSpk1, 1, [](const Segment& s) { return chebyshev(s, 0, 5); },
     SET(denormal), Expect::Either, ""},
    {"planets-coefficient-1e308", hayabusa::de405s, 11, [](const Segment& s) { return chebyshev(s, 3, 7); },
     SET(1e308), Expect::Refused, "its coefficients reach 1e+308"},
    {"midpoint-denormal", hayabusa::amicaSpk1, 1, [](const Segment& s) { return chebyshev(s, 0, 0); },
     SET(denormal), Expect::Refused, "its midpoint is ET 4.9406564584124654e-324"},
    {"midpoint-nan", hayabusa::amicaSpk1, 3, [](const Segment& s) { return chebyshev(s, 0, 0); }, SET(nan),
     Expect::Refused, "not a finite number (nan)"},
    {"midpoint-next-record", hayabusa::de405s, 11, [](const Segment& s) { return chebyshev(s, 2, 0); },
     [](const Segment& s, double old) { return old + s.fromEnd(3); }, Expect::Refused, "its midpoint is ET"},
    {"radius-1e308", hayabusa::amicaSpk1, 1, [](const Segment& s) { return chebyshev(s, 0, 1); }, SET(1e308),
     Expect::Refused, "its radius is 1e+308 s"},
    {"radius-denormal", hayabusa::amicaSpk1, 3, [](const Segment& s) { return chebyshev(s, 0, 1); }, SET(denormal),
     Expect::Refused, "its radius is 4.94"},
    {"radius-doubled", hayabusa::de405s, 11, [](const Segment& s) { return chebyshev(s, 1, 1); },
     [](const Segment&, double old) { return 2 * old; }, Expect::Refused, "not half the record length"},
    {"record-length-denormal", hayabusa::amicaSpk1, 1, [](const Segment& s) { return s.n() - 3; }, SET(denormal),
     Expect::Refused, "a length of 4.94"},
    {"record-start-inf", hayabusa::amicaSpk1, 1, [](const Segment& s) { return s.n() - 4; }, SET(inf),
     Expect::Refused, "gives its records a start of ET inf"},
    // States: position x, velocity z of state 6; epochs.
    {"position-nan", hayabusa::amicaSpk1, 2, [](const Segment&) { return 30ll; }, SET(nan), Expect::Refused,
     "record 6: it holds a word that is not a finite number (nan)"},
    {"velocity-inf", hayabusa::amicaSpk1, 2, [](const Segment&) { return 35ll; }, SET(inf), Expect::Refused,
     "record 6: it holds a word that is not a finite number (inf)"},
    {"velocity-minus-inf", hayabusa::amicaSpk1, 2, [](const Segment&) { return 33ll; }, SET(-inf), Expect::Refused,
     "not a finite number (-inf)"},
    {"position-1e308", hayabusa::amicaSpk1, 2, [](const Segment&) { return 31ll; }, SET(1e308), Expect::Refused,
     "its position lies 1e+308 km away"},
    {"velocity-faster-than-light", hayabusa::amicaSpk1, 2, [](const Segment&) { return 34ll; }, SET(3e5),
     Expect::Refused, "is not below the speed of light"},
    {"position-denormal", hayabusa::amicaSpk1, 2, [](const Segment&) { return 32ll; }, SET(denormal),
     Expect::Either, ""},
    {"velocity-denormal", hayabusa::amicaSpk1, 2, [](const Segment&) { return 33ll; }, SET(denormal),
     Expect::Either, ""},
    {"epoch-nan", hayabusa::amicaSpk1, 2, [](const Segment& s) { return 6 * states9(s) + 50; }, SET(nan),
     Expect::Refused, "epoch 51 is nan, which is no epoch"},
    {"epoch-denormal", hayabusa::amicaSpk1, 2, [](const Segment& s) { return 6 * states9(s) + 50; }, SET(denormal),
     Expect::Refused, "epoch 51 (4.9406564584124654e-324) does not come after"},
    {"epoch-1e308", hayabusa::amicaSpk1, 2, [](const Segment& s) { return 6 * states9(s) + 50; }, SET(1e308),
     Expect::Refused, "epoch 52"},
    {"epoch-repeated", hayabusa::amicaSpk1, 2, [](const Segment& s) { return 6 * states9(s) + 50; },
     [](const Segment& s, double) { return s.words[size_t(6 * states9(s) + 49)]; }, Expect::Refused,
     "epoch 51"},
    {"epoch-directory", hayabusa::amicaSpk1, 2, [](const Segment& s) { return 7 * states9(s); },
     [](const Segment&, double old) { return old + 0.5; }, Expect::Refused, "its directory gives"},
    {"states-degree-1000", hayabusa::amicaSpk1, 2, [](const Segment& s) { return s.n() - 2; }, SET(1000),
     Expect::Refused, "interpolates with degree 1000"},
    // Pointing: quaternion, angular velocity and tick of record 11.
    {"quaternion-nan", hayabusa::amicaCk0, 1, [](const Segment&) { return 70ll; }, SET(nan), Expect::Refused,
     "record 11: it holds a word that is not a finite number (nan)"},
    {"quaternion-inf", hayabusa::amicaCk0, 1, [](const Segment&) { return 71ll; }, SET(inf), Expect::Refused,
     "not a finite number (inf)"},
    {"quaternion-1e308", hayabusa::amicaCk0, 1, [](const Segment&) { return 72ll; }, SET(1e308), Expect::Refused,
     "its quaternion has length 1e+308"},
    {"quaternion-halved", hayabusa::amicaCk0, 1, [](const Segment&) { return 73ll; },
     [](const Segment&, double old) { return old >= 0 ? old + 0.5 : old - 0.5; }, Expect::Refused,
     "its quaternion has length"},
    {"quaternion-denormal", hayabusa::amicaCk0, 1, [](const Segment&) { return 72ll; }, SET(denormal),
     Expect::Either, ""},
    {"rate-nan", hayabusa::amicaCk0, 1, [](const Segment&) { return 74ll; }, SET(nan), Expect::Refused,
     "not a finite number (nan)"},
    {"rate-1e308", hayabusa::amicaCk0, 1, [](const Segment&) { return 75ll; }, SET(1e308), Expect::Refused,
     "its angular velocity of 1e+308 rad/s"},
    {"rate-denormal", hayabusa::amicaCk0, 1, [](const Segment&) { return 76ll; }, SET(denormal), Expect::Either,
     ""},
    {"tick-nan", hayabusa::amicaCk0, 1, [](const Segment& s) { return 7 * records3(s) + 10; }, SET(nan),
     Expect::Refused, "tick 11 is nan, which is no clock reading"},
    {"tick-minus-inf", hayabusa::amicaCk0, 1, [](const Segment& s) { return 7 * records3(s) + 10; }, SET(-inf),
     Expect::Refused, "tick 11 is -inf, which is no clock reading"},
    {"tick-denormal", hayabusa::amicaCk0, 1, [](const Segment& s) { return 7 * records3(s) + 10; }, SET(denormal),
     Expect::Refused, "tick 11 (4.9406564584124654e-324) does not come after"},
    {"tick-1e308", hayabusa::amicaCk0, 1, [](const Segment& s) { return 7 * records3(s) + 10; }, SET(1e308),
     Expect::Refused, "tick 12"},
    {"interval-start-off-the-ticks", hayabusa::amicaCk0, 1, [](const Segment& s) { return 8 * records3(s); },
     [](const Segment&, double old) { return old + 1; }, Expect::Refused, "its first interval starts at"},
};

#undef SET

QString writeDamaged(const Row& row, const QString& folder)
{
    const QString source = shared(row.source);
    const Segment s = segmentOf(source, row.segment);
    QByteArray bytes = damagedkernels::readAll(source);
    const long long word = row.word(s);
    if (s.words.empty() || word < 0 || word >= s.n())
        return QString();
    damagedkernels::putDouble(bytes, int((s.begin - 1 + word) * 8), row.value(s, s.words[size_t(word)]));
    const QString suffix = QString::fromLatin1(row.source).endsWith(QLatin1String(".bc")) ? QStringLiteral(".bc")
                                                                                           : QStringLiteral(".bsp");
    QFile out(folder + QLatin1Char('/') + QLatin1String(row.name) + suffix);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
        return QString();
    return out.fileName();
}

// Accepted files read to the end by the application's later reads, with
// no value that is not finite.
void expectReadCleanly(const QString& path)
{
    const laterreads::Outcome reads = laterreads::readLater(path);
    EXPECT_EQ(reads.died, QString()) << "accepted, then the reads died";
    EXPECT_EQ(reads.nonFinite, QString()) << "accepted, then the reads showed values that are not finite";
}

class KernelCheckValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
        errprt_c("SET", 0, const_cast<SpiceChar*>("NONE"));
        ASSERT_TRUE(base.isValid());
        dir = base.path() + QStringLiteral("/donn\u00e9es' \u5c0f\u60d1\u661f");
        ASSERT_TRUE(QDir().mkpath(dir));
    }
    void TearDown() override { reset_c(); }

    QString file(const char* name) const { return dir + QLatin1Char('/') + QLatin1String(name); }

    QTemporaryDir base;
    QString dir;
};

TEST_F(KernelCheckValues, DamagedDataWordsAreRefusedOrReadCleanly)
{
    vetteddamage::checkRows(rows, dir, writeDamaged, [](const Row&, const KernelVerdict& verdict, const QString& path) {
        if (verdict.accepted)
            expectReadCleanly(path);
    });
}

// The shared examples of damage inside the data, each refused with a
// reason that says what is wrong, not with the death of the check.
TEST_F(KernelCheckValues, TheExamplesOfDamageInsideTheDataAreRefusedPlainly)
{
    const struct
    {
        const char* name;
        const char* reasonPart;
    } examples[] = {
        {"spk-type9-velocity-inf.bsp", "segment 2 (SPK type 9), record 6: it holds a word that is not a finite number"},
        {"spk-type2-coefficient-1e308.bsp", "(SPK type 2), record 1: its coefficients reach 1e+308"},
        {"spk-record-midpoint-denormal.bsp", "(SPK type 2), record 1: its midpoint is ET 4.9406564584124654e-324"},
        {"pck-record-size-200.bpc", "segment 1 (binary PCK type 2) has record words that do not fit"},
        {"pck-degree-44-valid-crashes.bpc", "degree 44 in records of 137 words; the toolkit reads records of at "
                                            "most 134 words (degree 43)"},
    };
    QStringList paths;
    for (const auto& example : examples)
        paths << fixture(example.name);
    const QVector<KernelVerdict> verdicts = KernelVetter().check(paths);
    ASSERT_EQ(verdicts.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(examples[i].name);
        EXPECT_FALSE(verdicts[i].accepted);
        EXPECT_TRUE(verdicts[i].reason.contains(QLatin1String(examples[i].reasonPart)))
            << verdicts[i].reason.toStdString();
    }
}

// Itokawa's orientation in a binary PCK written by the toolkit's own writer:
// degree 43 is the highest the toolkit's frame transformations evaluate
// without overrunning their memory (44 crashes them), so 43 passes and
// reads cleanly, 44 is refused; a damaged coefficient is refused too.
TEST_F(KernelCheckValues, BinaryPckSegmentsAreEvaluatedUpToTheDegreeTheToolkitReads)
{
    const auto writePck = [this](const char* name, int degree, double damage) {
        const QString path = file(name);
        const int records = 4;
        const double length = 400; // s, inside the AMICA image's window
        const double start = 182502219.476;
        std::vector<double> coefficients(size_t(records * 3 * (degree + 1)), 0.0);
        for (int r = 0; r < records; ++r) {
            double* record = coefficients.data() + r * 3 * (degree + 1);
            record[0] = 1.0;                    // right ascension of the pole
            record[degree + 1] = 0.5;           // declination
            record[2 * (degree + 1)] = r * 0.1; // prime meridian, turning
            record[2 * (degree + 1) + 1] = 0.05;
        }
        coefficients[5] = damage;
        SpiceInt handle = 0;
        pckopn_c(QFile::encodeName(path).constData(), "orientation", 0, &handle);
        pckw02_c(handle, 2025143, "J2000", start, start + records * length, "itokawa", length, records, degree,
                 coefficients.data(), start);
        pckcls_c(handle);
        return path;
    };
    const QString sound43 = writePck("itokawa degree 43.bpc", 43, 0.0);
    const QString sound44 = writePck("itokawa degree 44.bpc", 44, 0.0);
    const QString nan43 = writePck("itokawa nan.bpc", 43, nan);
    ASSERT_FALSE(failed_c());
    const QVector<KernelVerdict> verdicts = KernelVetter().check({sound43, sound44, nan43});
    ASSERT_EQ(verdicts.size(), 3);
    EXPECT_TRUE(verdicts[0].accepted) << verdicts[0].reason.toStdString();
    expectReadCleanly(sound43);
    EXPECT_FALSE(verdicts[1].accepted);
    EXPECT_TRUE(verdicts[1].reason.contains(QLatin1String("degree 44"))) << verdicts[1].reason.toStdString();
    EXPECT_TRUE(laterreads::howTheyDied(sound44).startsWith(QLatin1String("they crashed")))
        << "the degree the check refuses is one the toolkit cannot read";
    EXPECT_FALSE(verdicts[2].accepted);
    EXPECT_TRUE(verdicts[2].reason.contains(QLatin1String("not a finite number (nan)")))
        << verdicts[2].reason.toStdString();
}

// A sound type 10 SPK needs leapseconds to be evaluated: checked with the
// data set's leapseconds kernel it passes; alone it cannot be evaluated.
TEST_F(KernelCheckValues, ATypeTenSpkIsCheckedWithTheDataSetsLeapseconds)
{
    const QString lsk = shared(hayabusa::lsk);
    const QString elements = fixture("spk-type10-valid-refused.bsp");
    const QVector<KernelVerdict> withIt = KernelVetter().check({lsk, elements}, lsk);
    ASSERT_EQ(withIt.size(), 2);
    EXPECT_TRUE(withIt[0].accepted) << withIt[0].reason.toStdString();
    EXPECT_TRUE(withIt[1].accepted) << withIt[1].reason.toStdString();
    EXPECT_TRUE(KernelVetter().check({elements}, lsk).value(0).accepted);

    const KernelVerdict alone = KernelVetter().check(elements);
    EXPECT_FALSE(alone.accepted);
    EXPECT_TRUE(alone.reason.contains(QLatin1String("SPICE(NOLEAPSECONDS)"))) << alone.reason.toStdString();
    // A file that is no leapseconds kernel lends none.
    const KernelVerdict notLeapseconds = KernelVetter().check({elements}, shared(hayabusa::pck)).value(0);
    EXPECT_FALSE(notLeapseconds.accepted);
}

// A meta-kernel that names the leapseconds kernel lends it to every file it
// names, before or after it, as the toolkit holds them all once loaded.
TEST_F(KernelCheckValues, AMetaKernelLendsItsLeapsecondsToTheFilesItNames)
{
    ASSERT_TRUE(QFile::copy(shared(hayabusa::lsk), file("naif0012.tls")));
    ASSERT_TRUE(QFile::copy(fixture("spk-type10-valid-refused.bsp"), file("elements.bsp")));
    const QString after = textkernels::write(file("after.tm"), "KPL/MK", dir, {"elements.bsp", "naif0012.tls"});
    const QString without = textkernels::write(file("without.tm"), "KPL/MK", dir, {"elements.bsp"});
    ASSERT_FALSE(after.isEmpty() || without.isEmpty());
    const QVector<KernelVerdict> verdicts = KernelVetter().check({after, without});
    ASSERT_EQ(verdicts.size(), 2);
    EXPECT_TRUE(verdicts[0].accepted) << verdicts[0].reason.toStdString();
    EXPECT_FALSE(verdicts[1].accepted);
    EXPECT_TRUE(verdicts[1].reason.startsWith(file("elements.bsp") + ", named by " + without + ": "))
        << verdicts[1].reason.toStdString();
    EXPECT_TRUE(verdicts[1].reason.contains(QLatin1String("SPICE(NOLEAPSECONDS)"))) << verdicts[1].reason.toStdString();
}

// Type 2 CKs at the record directory's edges (a directory word after every
// hundredth record, lying between an interval's stop and the next start):
// sound ones pass and read cleanly, one with its directory word moved is
// refused.
TEST_F(KernelCheckValues, TypeTwoCkAtTheDirectoryEdges)
{
    QStringList paths;
    for (const int n : {99, 100, 101, 200, 201}) {
        std::vector<double> starts(static_cast<size_t>(n)), stops(static_cast<size_t>(n));
        std::vector<double> rates(static_cast<size_t>(n), 1.0);
        std::vector<double> quats(size_t(n) * 4, 0.0), av(size_t(n) * 3, 0.0);
        for (int i = 0; i < n; ++i) {
            starts[size_t(i)] = 629118861803.0 + i * 10.0;
            stops[size_t(i)] = starts[size_t(i)] + 5.0;
            quats[size_t(i) * 4] = std::cos(i * 0.01);
            quats[size_t(i) * 4 + 3] = std::sin(i * 0.01);
            av[size_t(i) * 3 + 2] = 1e-3;
        }
        const QString path = dir + QStringLiteral("/type 2 of %1.bc").arg(n);
        SpiceInt handle = 0;
        ckopn_c(QFile::encodeName(path).constData(), "type 2", 0, &handle);
        ckw02_c(handle, starts.front(), stops.back(), -130000, "J2000", "2", n, starts.data(), stops.data(),
                reinterpret_cast<const double(*)[4]>(quats.data()), reinterpret_cast<const double(*)[3]>(av.data()),
                rates.data());
        ckcls_c(handle);
        ASSERT_FALSE(failed_c()) << n;
        paths << path;
    }
    // The 200-record file with its one directory word moved.
    QByteArray bytes = damagedkernels::readAll(paths[3]);
    const Segment s = segmentOf(paths[3], 1);
    ASSERT_EQ(s.n(), 200 * 10 + 1);
    damagedkernels::putDouble(bytes, int((s.begin - 1 + 2000) * 8), s.words[2000] + 3);
    const QString moved = file("type 2 directory moved.bc");
    QFile out(moved);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush());
    out.close();
    paths << moved;

    const QVector<KernelVerdict> verdicts = KernelVetter().check(paths);
    ASSERT_EQ(verdicts.size(), paths.size());
    for (int i = 0; i + 1 < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        EXPECT_TRUE(verdicts[i].accepted) << verdicts[i].reason.toStdString();
        expectReadCleanly(paths[i]);
    }
    EXPECT_FALSE(verdicts.last().accepted);
    EXPECT_TRUE(verdicts.last().reason.contains(QLatin1String("its directory gives")))
        << verdicts.last().reason.toStdString();
}

// Bodies whose centres go round in a ring, whether or not the body the
// check looks at first leads into the ring: the toolkit's position of any
// of them would never return.
TEST_F(KernelCheckValues, ARingOfCentresAnywhereIsRefused)
{
    const auto writeSpk = [this](const char* name, const std::vector<std::pair<SpiceInt, SpiceInt>>& links) {
        const QString path = file(name);
        const SpiceDouble states[2][6] = {{1e3, 0, 0, 0, 1, 0}, {1e3, 1e3, 0, 0, 1, 0}};
        const SpiceDouble epochs[2] = {0, 1000};
        SpiceInt handle = 0;
        spkopn_c(QFile::encodeName(path).constData(), "ring", 0, &handle);
        for (const auto& link : links)
            spkw09_c(handle, link.first, link.second, "J2000", 0, 1000, "ring", 1, 2, states, epochs);
        spkcls_c(handle);
        return path;
    };
    // The first body (the smallest number) leads into the ring, outside it.
    const QString into = writeSpk("into a ring.bsp", {{1000, 2001}, {2001, 2002}, {2002, 2003}, {2003, 2001}});
    // The first body leads elsewhere; the ring stands apart.
    const QString apart = writeSpk("ring apart.bsp", {{1000, 10}, {3002, 3001}, {3001, 3002}});
    const QString chain = writeSpk("chain.bsp", {{1000, 2001}, {2001, 2002}, {2002, 10}, {3001, 2002}});
    ASSERT_FALSE(failed_c());
    const QVector<KernelVerdict> verdicts = KernelVetter().check({into, apart, chain});
    ASSERT_EQ(verdicts.size(), 3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(verdicts[i].accepted);
        EXPECT_TRUE(verdicts[i].reason.contains(QLatin1String("followed from centre to centre, comes back to it")))
            << verdicts[i].reason.toStdString();
    }
    EXPECT_TRUE(verdicts[2].accepted) << verdicts[2].reason.toStdString();
}

// A loop of centres is one the toolkit would follow at some epoch: the
// bodies' segments must hold at the same time. Two bodies each the other's
// centre at different epochs are sound, and the toolkit reads both; spans
// that touch (closed at both ends) or overlap make a loop at that epoch, and
// three pairs that overlap two by two but never all at once make none.
TEST_F(KernelCheckValues, ALoopOfCentresIsOneAtASingleEpoch)
{
    struct Piece
    {
        SpiceInt body, centre;
        double start, stop;
    };
    const auto stateAt = [](const Piece& p, double t) {
        // Each body 1e4 km from its centre along x, moving along y; the
        // states differ per body so that a read of the wrong one shows.
        return std::vector<double>{1e4 + p.body, (t - p.start) * 2.0, 0, 0, 2.0, 0};
    };
    const auto writeSpk = [&](const char* name, const std::vector<Piece>& pieces) {
        const QString path = file(name);
        SpiceInt handle = 0;
        spkopn_c(QFile::encodeName(path).constData(), "centres", 0, &handle);
        for (const Piece& p : pieces) {
            const std::vector<double> a = stateAt(p, p.start), b = stateAt(p, p.stop);
            const SpiceDouble states[2][6] = {{a[0], a[1], a[2], a[3], a[4], a[5]},
                                              {b[0], b[1], b[2], b[3], b[4], b[5]}};
            const SpiceDouble epochs[2] = {p.start, p.stop};
            spkw09_c(handle, p.body, p.centre, "J2000", p.start, p.stop, "centres", 1, 2, states, epochs);
        }
        spkcls_c(handle);
        return path;
    };
    const double hour = 3600, day = 86400;
    const std::vector<Piece> apart{{-920, -921, 0, hour}, {-921, -920, 11 * day, 11 * day + hour}};
    const struct
    {
        const char* name;
        std::vector<Piece> pieces;
        const char* refusal; // empty when taken
    } cases[] = {
        {"each the other's centre at other epochs.bsp", apart, ""},
        {"second begins as the first ends.bsp", {{-920, -921, 0, hour}, {-921, -920, hour, 2 * hour}},
         "comes back to it, at ET 3600"},
        {"spans overlap.bsp", {{-920, -921, 0, 2 * hour}, {-921, -920, hour, 3 * hour}},
         "comes back to it, at ET 3600"},
        // -930 to -931 and -931 to -932 overlap, -931 to -932 and -932 to
        // -930 too; all three never do.
        {"a ring never whole.bsp", {{-930, -931, 0, 10}, {-931, -932, 5, 15}, {-932, -930, 12, 20}}, ""},
        {"a ring whole for a moment.bsp", {{-930, -931, 0, 10}, {-931, -932, 5, 15}, {-932, -930, 9, 20}},
         "comes back to it, at ET 9"},
        // A loop at one epoch among bodies that also form none at another.
        {"a loop later on.bsp", {{-920, -921, 0, hour}, {-921, -920, day, 2 * day}, {-920, -921, 1.5 * day, 3 * day}},
         "comes back to it, at ET 129600"},
    };
    QStringList paths;
    for (const auto& c : cases)
        paths << writeSpk(c.name, c.pieces);
    ASSERT_FALSE(failed_c());
    const QVector<KernelVerdict> verdicts = KernelVetter().check(paths);
    ASSERT_EQ(verdicts.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (*cases[i].refusal == '\0') {
            EXPECT_TRUE(verdicts[i].accepted) << verdicts[i].reason.toStdString();
        } else {
            EXPECT_FALSE(verdicts[i].accepted);
            EXPECT_TRUE(verdicts[i].reason.contains(QLatin1String("followed from centre to centre")) &&
                        verdicts[i].reason.contains(QLatin1String(cases[i].refusal)))
                << verdicts[i].reason.toStdString();
        }
    }
    expectReadCleanly(paths[0]);

    // The toolkit reads the sound pair both ways: each body from its centre
    // at its own epochs gives the state written, and from the other side
    // the same state reversed.
    furnsh_c(QFile::encodeName(paths[0]).constData());
    for (const Piece& p : apart) {
        for (const double t : {p.start, (p.start + p.stop) / 2, p.stop}) {
            const std::vector<double> written = stateAt(p, t);
            SpiceDouble state[6] = {}, reversed[6] = {};
            SpiceDouble lt = 0;
            const std::string body = std::to_string(p.body), centre = std::to_string(p.centre);
            spkezr_c(body.c_str(), t, "J2000", "NONE", centre.c_str(), state, &lt);
            spkezr_c(centre.c_str(), t, "J2000", "NONE", body.c_str(), reversed, &lt);
            ASSERT_FALSE(failed_c()) << body << " at " << t;
            for (int k = 0; k < 6; ++k) {
                EXPECT_NEAR(state[k], written[size_t(k)], 1e-9) << body << " at " << t << ", word " << k;
                EXPECT_NEAR(reversed[k], -written[size_t(k)], 1e-9) << body << " at " << t << ", word " << k;
            }
        }
    }
    unload_c(QFile::encodeName(paths[0]).constData());
}

// One instrument's pointing in a few thousand segments (the benchmark
// times hundreds of thousands), type 3 with rates and type 5 without, in
// turn: taken, every segment evaluated by the toolkit, not only a sample.
// The copy whose segment 1002 holds quaternions of zero length, finite
// words the toolkit cannot evaluate (it divides by their length), is
// refused by that segment.
TEST_F(KernelCheckValues, ACkOfManySegmentsIsTakenWithEverySegmentEvaluated)
{
    const int segments = 3000;
    const int records = 4;
    const QString sound = file("many segments.bc");
    SpiceInt handle = 0;
    ckopn_c(QFile::encodeName(sound).constData(), "many segments", 0, &handle);
    for (int segment = 0; segment < segments; ++segment) {
        double ticks[records];
        double quats[records][4] = {};
        double av[records][3] = {};
        for (int i = 0; i < records; ++i) {
            ticks[i] = 629118861803.0 + segment * 1000.0 + i * 10.0;
            quats[i][0] = std::cos((segment + i) * 1e-3);
            quats[i][3] = std::sin((segment + i) * 1e-3);
            av[i][2] = 2e-4;
        }
        if (segment % 2 == 0)
            ckw03_c(handle, ticks[0], ticks[records - 1], -130000, "J2000", SPICETRUE, "3", records, ticks, quats, av,
                    1, ticks);
        else
            ckw05_c(handle, 1, 1, ticks[0], ticks[records - 1], -130000, "J2000", SPICEFALSE, "5", records, ticks,
                    quats, 1.0 / 256, 1, ticks);
    }
    ckcls_c(handle);
    ASSERT_FALSE(failed_c());

    const int damaged = 1002;
    const Segment s = segmentOf(sound, damaged);
    ASSERT_EQ(s.ic[2], 5);
    QByteArray bytes = damagedkernels::readAll(sound);
    for (int word = 0; word < 4 * records; ++word)
        damagedkernels::putDouble(bytes, int((s.begin - 1 + word) * 8), 0.0);
    const QString zero = file("many segments, one of zero quaternions.bc");
    QFile out(zero);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush());
    out.close();

    const QVector<KernelVerdict> verdicts = KernelVetter().check({sound, zero});
    ASSERT_EQ(verdicts.size(), 2);
    EXPECT_TRUE(verdicts[0].accepted) << verdicts[0].reason.toStdString();
    EXPECT_FALSE(verdicts[1].accepted);
    EXPECT_TRUE(verdicts[1].reason.contains(QLatin1String("segment 1002 (CK type 5)")))
        << verdicts[1].reason.toStdString();
}

// One body's orientation in a few thousand type 2 binary PCK segments (the
// benchmark times hundreds of thousands), written by the toolkit's writer:
// taken, every segment evaluated, not only a sample. Two copies damaged in
// segment 1500 are refused by that segment: one whose prime meridian there
// turns at 1e7 / 50 s = 2e5 rad/s (finite coefficients well within reach,
// so only evaluating the segment finds the rate), and one whose summary
// there names IAU_EARTH as the frame it turns from, a frame the toolkit
// knows but cannot relate to the others without the Earth's own constants
// (the segment's own reader evaluates it all the same; the frame
// transformations fail).
TEST_F(KernelCheckValues, ABinaryPckOfManySegmentsIsTakenWithEverySegmentEvaluated)
{
    const int segments = 3000;
    const int damaged = 1500;
    const int records = 2;
    const int degree = 2;
    const double length = 50; // s, a record
    const auto writePck = [&](const char* name, double damage) {
        const QString path = file(name);
        SpiceInt handle = 0;
        pckopn_c(QFile::encodeName(path).constData(), "many segments", 0, &handle);
        for (int segment = 1; segment <= segments; ++segment) {
            const double start = 182502219.476 + segment * records * length;
            std::vector<double> coefficients(size_t(records * 3 * (degree + 1)), 0.0);
            for (int r = 0; r < records; ++r) {
                double* record = coefficients.data() + r * 3 * (degree + 1);
                record[0] = 1.0;          // right ascension of the pole
                record[degree + 1] = 0.5; // declination
                record[2 * (degree + 1)] = (segment * records + r) * 1e-3; // prime meridian
                record[2 * (degree + 1) + 1] = segment == damaged && r == 1 ? damage : 5e-4;
            }
            pckw02_c(handle, 2025143, "J2000", start, start + records * length, "itokawa", length, records, degree,
                     coefficients.data(), start);
        }
        pckcls_c(handle);
        return path;
    };
    const QString sound = writePck("many segments.bpc", 5e-4);
    const QString fast = writePck("many segments, one turning fast.bpc", 1e7);
    const QString earth = file("many segments, one from IAU_EARTH.bpc");
    ASSERT_TRUE(QFile::copy(sound, earth));
    {
        SpiceInt handle = 0;
        dafopw_c(QFile::encodeName(earth).constData(), &handle);
        dafbfs_c(handle);
        SpiceBoolean found = SPICEFALSE;
        for (int i = 0; i < damaged; ++i)
            daffna_c(&found);
        SpiceDouble summary[5] = {};
        SpiceDouble dc[2] = {};
        SpiceInt ic[5] = {};
        dafgs_c(summary);
        dafus_c(summary, 2, 5, dc, ic);
        ic[1] = 10013; // IAU_EARTH
        dafps_c(2, 5, dc, ic, summary);
        dafrs_c(summary);
        dafcls_c(handle);
    }
    ASSERT_FALSE(failed_c());

    const QVector<KernelVerdict> verdicts = KernelVetter().check({sound, fast, earth});
    ASSERT_EQ(verdicts.size(), 3);
    EXPECT_TRUE(verdicts[0].accepted) << verdicts[0].reason.toStdString();
    const QLatin1String segment("segment 1500 (binary PCK type 2)");
    EXPECT_FALSE(verdicts[1].accepted);
    EXPECT_TRUE(verdicts[1].reason.contains(segment) && verdicts[1].reason.contains(QLatin1String("beyond 1000 rad/s")))
        << verdicts[1].reason.toStdString();
    EXPECT_FALSE(verdicts[2].accepted);
    EXPECT_TRUE(verdicts[2].reason.contains(segment) &&
                verdicts[2].reason.contains(QLatin1String("SPICE(FRAMEDATANOTFOUND)")))
        << verdicts[2].reason.toStdString();
}

// Sound files of many records, written by the toolkit's writers (the
// benchmark times a million): each passes, records past the first
// directories included.
TEST_F(KernelCheckValues, SoundFilesOfManyRecordsPass)
{
    const int n = 20000;
    std::vector<double> ticks(static_cast<size_t>(n)), epochs(static_cast<size_t>(n));
    std::vector<double> quats(size_t(n) * 4, 0.0), av(size_t(n) * 3, 0.0), states(size_t(n) * 6, 0.0);
    for (int i = 0; i < n; ++i) {
        ticks[size_t(i)] = 629118861803.0 + i * 100.0;
        epochs[size_t(i)] = 182502219.476 + i * 0.5;
        quats[size_t(i) * 4] = std::cos(i * 1e-4);
        quats[size_t(i) * 4 + 1] = std::sin(i * 1e-4);
        av[size_t(i) * 3] = 2e-4;
        states[size_t(i) * 6] = 10 + i * 1e-3;
        states[size_t(i) * 6 + 3] = 2e-3;
    }
    const QString ck = file("many records.bc");
    const QString spk = file("many states.bsp");
    SpiceInt handle = 0;
    ckopn_c(QFile::encodeName(ck).constData(), "many", 0, &handle);
    const double starts[] = {ticks.front(), ticks[size_t(n / 2)]};
    ckw03_c(handle, ticks.front(), ticks.back(), -130000, "J2000", SPICETRUE, "3", n, ticks.data(),
            reinterpret_cast<const double(*)[4]>(quats.data()), reinterpret_cast<const double(*)[3]>(av.data()), 2,
            starts);
    ckw01_c(handle, ticks.front(), ticks.back(), -130001, "J2000", SPICETRUE, "1", n, ticks.data(),
            reinterpret_cast<const double(*)[4]>(quats.data()), reinterpret_cast<const double(*)[3]>(av.data()));
    ckcls_c(handle);
    spkopn_c(QFile::encodeName(spk).constData(), "many", 0, &handle);
    const auto six = reinterpret_cast<const double(*)[6]>(states.data());
    spkw13_c(handle, -130, 2025143, "J2000", epochs.front(), epochs.back(), "13", 7, n, six, epochs.data());
    spkw09_c(handle, -131, 2025143, "J2000", epochs.front(), epochs.back(), "9", 7, n, six, epochs.data());
    spkw08_c(handle, -132, 2025143, "J2000", epochs.front(), epochs.back(), "8", 7, n, six, epochs.front(), 0.5);
    spkcls_c(handle);
    ASSERT_FALSE(failed_c());
    const QVector<KernelVerdict> verdicts = KernelVetter().check({ck, spk});
    ASSERT_EQ(verdicts.size(), 2);
    EXPECT_TRUE(verdicts[0].accepted) << verdicts[0].reason.toStdString();
    EXPECT_TRUE(verdicts[1].accepted) << verdicts[1].reason.toStdString();
    expectReadCleanly(ck);
    expectReadCleanly(spk);
}

// Sound files of the segment types whose count and trailer words the check
// holds against the segment's length, written by the toolkit's own writers
// into `folder`: SPK types 5 (12 states, as in the damaged example, and 150,
// for a directory), 10 (the shared fixture), 14, 15, 17, 18 (Hermite and
// Lagrange), 20, and CK type 5 of each subtype; SPK types 1 (200 records,
// so that the directory's last entry is the last epoch), 19 and 21 (tables
// of 20 rows, 120 records), CK type 6 and binary PCK types 3 and 20.
bool writeCountKinds(const QString& folder)
{
    untiedwriters::writeDifferenceLines(folder, "type 1.bsp", 15, 200);
    untiedwriters::writeDifferenceLines(folder, "type 21.bsp", 20, 120);
    untiedwriters::writeMiniSegmentStates(folder, "type 19.bsp");
    untiedwriters::writeMiniSegmentPointing(folder, "type 6.bc");
    untiedwriters::writeChebyshevPointing(folder, "type 4.bc", 120);
    untiedwriters::writeAngleChebyshev(folder, "type 3.bpc", "type 20.bpc");
    const auto path = [&folder](const char* name) { return QFile::encodeName(folder + QLatin1Char('/') + name); };
    // A circular orbit about the Sun, 1 au out, a state an hour; Hermite
    // packets hold the velocity and the Sun's pull after each state.
    const double gm = typefivekernels::sunGm, r = typefivekernels::au, v = std::sqrt(gm / r);
    const int n = 150;
    std::vector<double> epochs, states, hermite;
    typefivekernels::circularOrbit(n, 0, &epochs, &states);
    for (int i = 0; i < n; ++i) {
        const double* state = states.data() + 6 * i;
        const double pull = -gm / (r * r * r);
        hermite.insert(hermite.end(), state, state + 6);
        hermite.insert(hermite.end(), {state[3], state[4], state[5], pull * state[0], pull * state[1], 0});
    }
    const auto six = reinterpret_cast<const double(*)[6]>(states.data());
    SpiceInt handle = 0;
    const auto spk = [&](const char* name) { spkopn_c(path(name).constData(), "counts", 0, &handle); };
    spk("type 5 of 12.bsp");
    spkw05_c(handle, -905, 10, "J2000", epochs[0], epochs[11], "5", gm, 12, six, epochs.data());
    spkcls_c(handle);
    spk("type 5 of 150.bsp");
    spkw05_c(handle, -905, 10, "J2000", epochs[0], epochs[n - 1], "5", gm, n, six, epochs.data());
    spkcls_c(handle);
    spk("type 18 hermite.bsp");
    spkw18_c(handle, 0, -918, 10, "J2000", epochs[0], epochs[n - 1], "18", 7, n, hermite.data(), epochs.data());
    spkcls_c(handle);
    spk("type 18 lagrange.bsp");
    spkw18_c(handle, 1, -918, 10, "J2000", epochs[0], epochs[n - 1], "18", 7, n, states.data(), epochs.data());
    spkcls_c(handle);
    // Type 20: records of a day, each three velocity polynomials of degree
    // 3 (km/s) and the position at the record's middle.
    const int days = 4, degree = 3;
    std::vector<double> velocities;
    for (int d = 0; d < days; ++d) {
        for (int c = 0; c < 3; ++c) {
            const double coefficients[] = {c == 1 ? v : 0.0, 0, 0, 0, c == 0 ? r : c == 1 ? v * 86400 * (d + 0.5) : 0};
            velocities.insert(velocities.end(), coefficients, coefficients + degree + 2);
        }
    }
    spk("type 20.bsp");
    spkw20_c(handle, -920, 10, "J2000", 0, days * 86400.0, "20", 1.0, days, degree, velocities.data(), 1, 1,
             2451545.0, 0);
    spkcls_c(handle);
    // Types 15 and 17: an orbit about the Earth of 7,000 km.
    const double pole[3] = {0, 0, 1}, periapsis[3] = {1, 0, 0};
    spk("type 15.bsp");
    spkw15_c(handle, -915, 399, "J2000", 0, 86400, "15", 0, pole, periapsis, 7000, 0.01, 0, pole, 398600.4,
             1.08263e-3, 6378.14);
    spkcls_c(handle);
    const double elements[9] = {7000, 0, 0, 0, 0, 0, 0, std::sqrt(398600.4 / 7000) / 7000, 0};
    spk("type 17.bsp");
    spkw17_c(handle, -917, 399, "J2000", 0, 86400, "17", 0, elements, 0, halfpi_c());
    spkcls_c(handle);
    // Type 14: records of 100 s, Chebyshev polynomials of degree 3.
    std::vector<double> records, starts;
    for (int i = 0; i < 5; ++i) {
        const double record[26] = {50 + 100.0 * i, 50, r, 0, 0, 0, 0, v * 50, 0, 0, 0, 0, 0, 0,
                                   0, 0,           0,  0, v, 0, 0, 0, 0,     0, 0, 0};
        records.insert(records.end(), record, record + 26);
        starts.push_back(100.0 * i);
    }
    spk("type 14.bsp");
    spk14b_c(handle, "14", -914, 10, "J2000", 0, 500, 3);
    spk14a_c(handle, 5, records.data(), starts.data());
    spk14e_c(handle);
    spkcls_c(handle);
    // CK type 5: two intervals.
    std::vector<double> ticks(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        ticks[size_t(i)] = 629118861803.0 + 100.0 * i;
    const double intervalStarts[2] = {ticks[0], ticks[75]};
    for (int subtype = 0; subtype < 4; ++subtype) {
        const std::vector<double> packets = typefivekernels::turningPackets(subtype, n);
        const QByteArray name = "type 5 subtype " + QByteArray::number(subtype) + ".bc";
        ckopn_c(path(name.constData()).constData(), "counts", 0, &handle);
        ckw05_c(handle, subtype, 7, ticks[0], ticks[size_t(n - 1)], -905000, "J2000", SPICETRUE, "5", n,
                ticks.data(), packets.data(), typefivekernels::secondsPerTick, 2, intervalStarts);
        ckcls_c(handle);
    }
    const bool written = !failed_c() && QFile::copy(fixture("spk-type10-elements-sound.bsp"),
                                                    folder + QStringLiteral("/type 10.bsp"));
    reset_c();
    return written;
}

// A count or trailer word of one of those files changed.
struct CountRow
{
    const char* name;
    const char* file;
    long long (*word)(const Segment&);
    double (*value)(const Segment&, double old);
    const char* reasonPart;
};

#define SET(v) [](const Segment&, double) { return double(v); }
#define FROM_END(k) [](const Segment& s) { return s.n() - (k); }
#define PLUS(d) [](const Segment&, double old) { return old + (d); }

const char notFitting[] = "has record words that do not fit its";

const CountRow countRows[] = {
    // SPK type 5: the GM, then the count; the count of the example, 6 of 12.
    {"spk5-count-6-of-12", "type 5 of 12.bsp", FROM_END(1), SET(6), notFitting},
    {"spk5-count-13", "type 5 of 12.bsp", FROM_END(1), SET(13), notFitting},
    {"spk5-count-0", "type 5 of 12.bsp", FROM_END(1), SET(0), notFitting},
    {"spk5-count-nan", "type 5 of 150.bsp", FROM_END(1), SET(nan), notFitting},
    {"spk5-count-149", "type 5 of 150.bsp", FROM_END(1), SET(149), notFitting},
    {"spk5-gm-0", "type 5 of 12.bsp", FROM_END(2), SET(0), "gives its centre a GM of 0 km^3/s^2"},
    {"spk5-gm-negative", "type 5 of 150.bsp", FROM_END(2), [](const Segment&, double old) { return -old; },
     "gives its centre a GM of -132712440018 km^3/s^2"},
    {"spk5-gm-inf", "type 5 of 12.bsp", FROM_END(2), SET(inf), "a GM of inf"},
    {"spk5-directory", "type 5 of 150.bsp", [](const Segment&) { return 7 * 150ll; }, PLUS(1),
     "its directory gives"},
    // CK type 5: seconds per tick, subtype, window size, interval count,
    // packet count.
    {"ck5-tick-1e308", "type 5 subtype 3.bc", FROM_END(5), SET(1e308), "gives its clock 1e+308 s a tick"},
    {"ck5-tick-0", "type 5 subtype 3.bc", FROM_END(5), SET(0), "gives its clock 0 s a tick"},
    {"ck5-tick-negative", "type 5 subtype 1.bc", FROM_END(5), SET(-1.0 / 32), "gives its clock -0.03125 s a tick"},
    {"ck5-tick-nan", "type 5 subtype 0.bc", FROM_END(5), SET(nan), "gives its clock nan s a tick"},
    {"ck5-tick-picosecond", "type 5 subtype 2.bc", FROM_END(5), SET(1e-12), "gives its clock 9.9999999999999998e-13 s a tick; spacecraft clocks tick in 1e-9 to 1e3 s"},
    {"ck5-tick-3-hours", "type 5 subtype 3.bc", FROM_END(5), SET(1e4), "gives its clock 10000 s a tick"},
    {"ck5-subtype-4", "type 5 subtype 3.bc", FROM_END(4), SET(4), "is of subtype 4; the toolkit reads"},
    {"ck5-subtype-half", "type 5 subtype 0.bc", FROM_END(4), SET(0.5), "is of subtype 0.5"},
    {"ck5-subtype-other-packets", "type 5 subtype 3.bc", FROM_END(4), SET(1), notFitting},
    {"ck5-window-odd", "type 5 subtype 3.bc", FROM_END(3), SET(5), "interpolates over windows of 5 records"},
    {"ck5-window-0", "type 5 subtype 1.bc", FROM_END(3), SET(0), "windows of 0 records"},
    {"ck5-window-wider-lagrange", "type 5 subtype 1.bc", FROM_END(3), SET(26), "even windows of 2 to 24"},
    {"ck5-window-wider-hermite", "type 5 subtype 2.bc", FROM_END(3), SET(14), "even windows of 2 to 12"},
    {"ck5-intervals-3", "type 5 subtype 3.bc", FROM_END(2), SET(3), notFitting},
    {"ck5-intervals-0", "type 5 subtype 0.bc", FROM_END(2), SET(0), notFitting},
    {"ck5-intervals-nan", "type 5 subtype 2.bc", FROM_END(2), SET(nan), notFitting},
    {"ck5-count-149", "type 5 subtype 3.bc", FROM_END(1), SET(149), notFitting},
    {"ck5-count-151", "type 5 subtype 1.bc", FROM_END(1), SET(151), notFitting},
    {"ck5-tick-directory", "type 5 subtype 3.bc", [](const Segment&) { return 8 * 150ll; }, PLUS(1),
     "its directory gives"},
    {"ck5-interval-start-off-the-ticks", "type 5 subtype 3.bc", [](const Segment&) { return 8 * 150ll + 2; },
     PLUS(1), "interval start 2 (629118869304) is not one of its ticks"},
    // The derivatives Hermite packets hold after the quaternion (subtypes 0
    // and 2) and the angular velocity (subtype 2): at 1e308 the toolkit
    // interpolates pointing that is not finite.
    {"ck5-quaternion-derivative-1e308", "type 5 subtype 0.bc", [](const Segment&) { return 13 * 8ll + 7; },
     SET(1e308), "record 14: its quaternion changes at 1e+308 a second"},
    {"ck5-angular-acceleration-1e308", "type 5 subtype 2.bc", [](const Segment&) { return 31 * 14ll + 11; },
     SET(-1e308), "record 32: its angular acceleration of 1e+308 rad/s^2"},
    // SPK type 18: subtype, window size, count; the Hermite packets' velocity
    // and acceleration after the state.
    {"spk18-acceleration-1e308", "type 18 hermite.bsp", [](const Segment&) { return 5 * 12ll + 10; }, SET(1e308),
     "record 6: its acceleration of 1e+308 km/s^2"},
    {"spk18-derivative-velocity-light", "type 18 hermite.bsp", [](const Segment&) { return 5 * 12ll + 6; },
     SET(3e5), "record 6: its derivative's velocity of"},
    {"spk18-subtype-2", "type 18 lagrange.bsp", FROM_END(3), SET(2), "is of subtype 2; the toolkit reads"},
    {"spk18-subtype-other-packets", "type 18 hermite.bsp", FROM_END(3), SET(1), notFitting},
    {"spk18-window-odd", "type 18 lagrange.bsp", FROM_END(2), SET(7), "interpolates over windows of 7 states"},
    {"spk18-window-wider-hermite", "type 18 hermite.bsp", FROM_END(2), SET(10), "even windows of 2 to 8"},
    {"spk18-count-149", "type 18 hermite.bsp", FROM_END(1), SET(149), notFitting},
    {"spk18-count-1", "type 18 lagrange.bsp", FROM_END(1), SET(1), notFitting},
    // SPK type 20: scales, start, record length (days), record size, count.
    {"spk20-record-size", "type 20.bsp", FROM_END(2), PLUS(3), notFitting},
    {"spk20-count", "type 20.bsp", FROM_END(1), PLUS(1), notFitting},
    {"spk20-length-0", "type 20.bsp", FROM_END(3), SET(0), "and a length of 0 days"},
    {"spk20-distance-scale-nan", "type 20.bsp", FROM_END(7), SET(nan), "a distance scale of nan km"},
    // SPK types 10 and 14: the table of where each part lies, its length
    // last; the packet count, packet size and reference count in it.
    {"spk14-table-length", "type 14.bsp", FROM_END(1), SET(16), notFitting},
    {"spk14-packets", "type 14.bsp", FROM_END(6), PLUS(1), notFitting},
    {"spk14-packet-size", "type 14.bsp", FROM_END(3), PLUS(6), notFitting},
    {"spk14-references", "type 14.bsp", FROM_END(11), PLUS(-1), notFitting},
    {"spk14-coefficients", "type 14.bsp", [](const Segment&) { return 0ll; }, PLUS(1), notFitting},
    {"spk10-packets", "type 10.bsp", FROM_END(6), PLUS(-1), notFitting},
    {"spk10-constants", "type 10.bsp", FROM_END(16), PLUS(1), notFitting},
    {"spk10-reference-repeated", "type 10.bsp", [](const Segment& s) { return (long long)s.fromEnd(12) + 1; },
     [](const Segment& s, double) { return s.words[size_t(s.fromEnd(12))]; },
     "reference epoch 2"},
    // SPK type 1: records of 71 words, their final epochs, a directory of
    // every hundredth through the last, the count.
    {"spk1-count-201", "type 1.bsp", FROM_END(1), PLUS(1), notFitting},
    {"spk1-count-100", "type 1.bsp", FROM_END(1), SET(100), notFitting},
    {"spk1-directory-last", "type 1.bsp", [](const Segment&) { return 72 * 200ll + 1; }, PLUS(1),
     "its directory gives 20001 where final epoch 200 puts 20000"},
    {"spk1-order-16", "type 1.bsp", [](const Segment&) { return 6 * 71ll + 67; }, SET(16),
     "record 7: its integration order plus one is 16; the toolkit reads 2 to 15"},
    {"spk1-axis-order-16", "type 1.bsp", [](const Segment&) { return 2 * 71ll + 69; }, SET(16),
     "record 3: its order for axis 2 is 16"},
    {"spk1-reference-velocity", "type 1.bsp", [](const Segment&) { return 16ll + 3; }, SET(3e5),
     "record 1: its velocity of"},
    // SPK type 21: records of 4 x 20 + 11 words, the table dimension, count.
    {"spk21-dimension-15", "type 21.bsp", FROM_END(2), SET(15), notFitting},
    {"spk21-dimension-26", "type 21.bsp", FROM_END(2), SET(26), "difference tables of dimension 26"},
    {"spk21-count-119", "type 21.bsp", FROM_END(1), PLUS(-1), notFitting},
    {"spk21-order-22", "type 21.bsp", [](const Segment&) { return 91ll - 4; }, SET(22),
     "record 1: its integration order plus one is 22; the toolkit reads 2 to 21"},
    {"spk21-axis-order-21", "type 21.bsp", [](const Segment&) { return 91ll * 5 + 90; }, SET(21),
     "record 6: its order for axis 3 is 21"},
    {"spk21-directory", "type 21.bsp", [](const Segment&) { return 91 * 120ll + 120; }, PLUS(-1),
     "its directory gives"},
    // SPK type 19: mini-segments of 5 x 7 + 3, 4 x 13 + 3 and 6 x 7 + 3
    // words, four boundaries, four starts, the choice at a boundary, count.
    {"spk19-count-2", "type 19.bsp", FROM_END(1), SET(2), notFitting},
    {"spk19-count-4", "type 19.bsp", FROM_END(1), SET(4), notFitting},
    {"spk19-choice-2", "type 19.bsp", FROM_END(2), SET(2), "gives 2 as its choice of interval at a boundary"},
    {"spk19-second-start", "type 19.bsp", FROM_END(5), PLUS(1), "mini-segment 1 is of subtype 4"},
    {"spk19-end", "type 19.bsp", FROM_END(3), PLUS(-1), notFitting},
    {"spk19-mini-count", "type 19.bsp", [](const Segment&) { return 38ll + 54; }, SET(3),
     "mini-segment 2 has record words that do not fit"},
    {"spk19-mini-subtype-packets", "type 19.bsp", [](const Segment&) { return 38ll + 52; }, SET(1),
     "mini-segment 2 has record words that do not fit"},
    {"spk19-mini-subtype-3", "type 19.bsp", [](const Segment&) { return 93ll + 42; }, SET(3),
     "mini-segment 3 is of subtype 3; the toolkit reads subtypes 0 to 2"},
    {"spk19-mini-window-18", "type 19.bsp", [](const Segment&) { return 36ll; }, SET(18),
     "mini-segment 1 interpolates over windows of 18 states"},
    {"spk19-boundary-past-states", "type 19.bsp", FROM_END(9), PLUS(1), "mini-segment 1 spans ET 0 to 14401"},
    // CK type 6: mini-segments of 5 x 5 + 4, 4 x 9 + 4 and 6 x 8 + 4 words,
    // then as SPK type 19.
    {"ck6-count-2", "type 6.bc", FROM_END(1), SET(2), notFitting},
    {"ck6-choice-nan", "type 6.bc", FROM_END(2), SET(nan), "gives nan as its choice"},
    {"ck6-third-start", "type 6.bc", FROM_END(4), PLUS(-1), "mini-segment 2 is of subtype 0.03125"},
    {"ck6-mini-count", "type 6.bc", [](const Segment&) { return 28ll; }, SET(6),
     "mini-segment 1 has record words that do not fit"},
    {"ck6-mini-tick-1e308", "type 6.bc", [](const Segment&) { return 29ll + 36; }, SET(1e308),
     "mini-segment 2 gives its clock 1e+308 s a tick"},
    {"ck6-mini-subtype-4", "type 6.bc", [](const Segment&) { return 69ll + 49; }, SET(4),
     "mini-segment 3 is of subtype 4; the toolkit reads subtypes 0 to 3"},
    {"ck6-mini-window-14", "type 6.bc", [](const Segment&) { return 29ll + 38; }, SET(14),
     "mini-segment 2 interpolates over windows of 14 records; the toolkit's writers make even windows of 2 to 12"},
    {"ck6-boundary-past-ticks", "type 6.bc", FROM_END(8), PLUS(-1), "mini-segment 3 covers ticks"},
    {"ck6-quaternion", "type 6.bc", [](const Segment&) { return 69ll + 8; }, SET(2),
     "mini-segment 3, record 2: its quaternion has length"},
    // CK type 4: 120 packets of 14, 21 and 10 words in turn, each led by
    // its tick and size (16 + 23 + 12 words a turn), the packet directory
    // (121 words from 2040), the ticks (from 2161) and their directory (one
    // word), the table. A packet's counts word holds its seven coefficient
    // counts in base 128, the quaternion's lowest.
    {"ck4-packets", "type 4.bc", FROM_END(6), PLUS(1), notFitting},
    {"ck4-packet-size", "type 4.bc", FROM_END(3), PLUS(1), notFitting},
    {"ck4-lead", "type 4.bc", FROM_END(2), SET(3), notFitting},
    {"ck4-table-length", "type 4.bc", FROM_END(1), SET(18), notFitting},
    {"ck4-packet-directory-length", "type 4.bc", FROM_END(9), PLUS(1), notFitting},
    {"ck4-tick-directory-length", "type 4.bc", FROM_END(14), PLUS(1), notFitting},
    {"ck4-counts-one-more", "type 4.bc", [](const Segment&) { return 16ll + 4; }, PLUS(1),
     "record 2: its counts give 19 coefficients where its 21 words hold 18"},
    {"ck4-counts-rate-0", "type 4.bc", [](const Segment&) { return 4ll; }, PLUS(-128.0 * 128 * 128 * 128),
     "record 1: its rate component 1 has 0 coefficients"},
    {"ck4-counts-1e300", "type 4.bc", [](const Segment&) { return 51ll + 4; }, SET(1e300),
     "record 4: its coefficient counts word is 1.0000000000000001e+300"},
    {"ck4-size-one-more", "type 4.bc", [](const Segment&) { return 17ll; }, PLUS(1),
     "record 2: its counts give 18 coefficients where its 22 words hold 19"},
    {"ck4-size-137", "type 4.bc", [](const Segment&) { return 17ll; }, SET(137), "record 2: its packet size is 137"},
    {"ck4-directory-entry", "type 4.bc", [](const Segment&) { return 2040ll + 2; }, PLUS(1),
     "record 3: the packet directory puts it at word 43, not 42"},
    {"ck4-directory-last", "type 4.bc", [](const Segment&) { return 2040ll + 120; }, PLUS(1), notFitting},
    {"ck4-lead-tick", "type 4.bc", [](const Segment&) { return 16ll; }, PLUS(1),
     "record 2: its packet is led by tick 101, not its reference tick 100"},
    {"ck4-tick-order", "type 4.bc", [](const Segment&) { return 2161ll + 2; }, SET(50),
     "reference tick 3 (50) does not come after the one before it"},
    {"ck4-tick-directory", "type 4.bc", [](const Segment&) { return 2281ll; }, PLUS(1), "its directory gives"},
    // Binary PCK type 3, kept as SPK type 14; type 20 as SPK type 20.
    {"pck3-packets", "type 3.bpc", FROM_END(6), PLUS(1), notFitting},
    {"pck3-packet-size", "type 3.bpc", FROM_END(3), PLUS(6), notFitting},
    {"pck3-table-length", "type 3.bpc", FROM_END(1), SET(18), notFitting},
    {"pck3-coefficients", "type 3.bpc", [](const Segment&) { return 0ll; }, PLUS(-1), notFitting},
    {"pck20-record-size", "type 20.bpc", FROM_END(2), PLUS(3), notFitting},
    {"pck20-count", "type 20.bpc", FROM_END(1), PLUS(-1), notFitting},
    {"pck20-angle-scale-nan", "type 20.bpc", FROM_END(7), SET(nan), "an angle scale of nan rad"},
};

#undef PLUS
#undef FROM_END
#undef SET

// Every count and trailer word that disagrees with its segment is refused
// with what is wrong, before the toolkit reads the segment by it, beside
// the untouched files, which are taken and read cleanly. The example: an SPK
// type 5 segment whose count says 6 of its 12 states put the target 2.227e8
// km from the Sun instead of 1.548e8 km; a CK type 5 of 1e308 s a tick,
// half a turn off.
TEST_F(KernelCheckValues, CountAndTrailerWordsThatDisagreeWithTheSegmentAreRefused)
{
    ASSERT_TRUE(writeCountKinds(dir));
    const QStringList sound = QDir(dir).entryList({QStringLiteral("type *")}, QDir::Files, QDir::Name);
    ASSERT_EQ(sound.size(), 20);
    QStringList paths;
    for (const QString& name : sound)
        paths << dir + QLatin1Char('/') + name;
    for (const CountRow& row : countRows) {
        const QString source = dir + QLatin1Char('/') + QLatin1String(row.file);
        const Segment s = segmentOf(source, 1, source.endsWith(QLatin1String(".bpc")) ? 5 : 6);
        const long long word = row.word(s);
        ASSERT_TRUE(word >= 0 && word < s.n()) << row.name;
        QByteArray bytes = damagedkernels::readAll(source);
        damagedkernels::putDouble(bytes, int((s.begin - 1 + word) * 8), row.value(s, s.words[size_t(word)]));
        const QString path = dir + QLatin1Char('/') + QLatin1String(row.name) + source.mid(source.lastIndexOf('.'));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush()) << row.name;
        paths << path;
    }
    // Type 10 segments are read with the data set's leapseconds.
    const QVector<KernelVerdict> verdicts = KernelVetter().check(paths, shared(hayabusa::lsk));
    ASSERT_EQ(verdicts.size(), paths.size());
    for (int i = 0; i < sound.size(); ++i) {
        SCOPED_TRACE(sound[i].toStdString());
        EXPECT_TRUE(verdicts[i].accepted) << verdicts[i].reason.toStdString();
        if (!sound[i].contains(QLatin1String("type 10")))
            expectReadCleanly(paths[i]);
    }
    for (size_t k = 0; k < sizeof countRows / sizeof countRows[0]; ++k) {
        const KernelVerdict& verdict = verdicts[sound.size() + int(k)];
        SCOPED_TRACE(countRows[k].name);
        EXPECT_FALSE(verdict.accepted);
        EXPECT_TRUE(verdict.reason.contains(QLatin1String(countRows[k].reasonPart))) << verdict.reason.toStdString();
    }
}

// Files at the edges that the check judges rightly, each beside a one-line
// slip in the place that judges it: coverage stated past the last state
// (positions extrapolated out to 5e8 km), overlapping type 2 intervals, a
// repeated type 3 tick; one-record CKs and degree-27 SPKs as the writers
// make them; a text kernel whose "\begindata" lies across the check's 64 kB
// slices; a type 10 SPK named after the leapseconds kernel and a text PCK.
TEST_F(KernelCheckValues, TheExamplesAtTheEdgesAreJudgedRightly)
{
    ASSERT_TRUE(QFile::copy(shared(hayabusa::lsk), file("naif0012.tls")));
    ASSERT_TRUE(QFile::copy(shared(hayabusa::pck), file("pck00010.tpc")));
    ASSERT_TRUE(QFile::copy(fixture("spk-type10-elements-sound.bsp"), file("elements.bsp")));
    const QString meta =
        textkernels::write(file("elements.tm"), "KPL/MK", dir, {"naif0012.tls", "pck00010.tpc", "elements.bsp"});
    ASSERT_FALSE(meta.isEmpty());
    const struct
    {
        QString path;
        const char* reasonPart; // null: taken
    } examples[] = {
        {fixture("spk-type9-stop-past-last-state.bsp"), "beyond its records"},
        {fixture("ck-type2-overlapping-intervals.bc"), "record 2: its interval runs from tick"},
        {fixture("ck-type3-repeated-tick.bc"), "does not come after the one before it"},
        {fixture("ck-type1-one-record-sound.bc"), nullptr},
        {fixture("ck-type3-one-record-sound.bc"), nullptr},
        {fixture("spk-type9-degree27-sound.bsp"), nullptr},
        {fixture("spk-type13-degree27-sound.bsp"), nullptr},
        {fixture("text-begindata-9-bytes-before-64k.tk"), nullptr},
        {meta, nullptr},
    };
    QStringList paths;
    for (const auto& example : examples)
        paths << example.path;
    const QVector<KernelVerdict> verdicts = KernelVetter().check(paths);
    ASSERT_EQ(verdicts.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        EXPECT_EQ(verdicts[i].accepted, examples[i].reasonPart == nullptr) << verdicts[i].reason.toStdString();
        if (examples[i].reasonPart) {
            EXPECT_TRUE(verdicts[i].reason.contains(QLatin1String(examples[i].reasonPart)))
                << verdicts[i].reason.toStdString();
        }
    }
}

} // namespace
