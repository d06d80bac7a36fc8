// What the kernel check accepts, the application can then read: copies of
// the shared kernels with one descriptor, chain or ID word changed go
// through the check, and every copy it accepts goes through the reads the
// application makes after loading it (positions across an SPK, attitude
// across a CK, the shape model's reads and rays on a DSK), in a process of
// their own, where an abort, a crash or a hang is an answer. Copies that
// are known to stop or hang those reads must be refused, with the reason.
#include "kernelvetter.h"
#include "spicetoolkit.h"

#include "../../support/damagedkernels.h"
#include "../../support/hayabusadata.h"
#include "../../support/laterreads.h"
#include "../../support/vetteddamage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using damagedkernels::intAt;
using damagedkernels::putDouble;
using damagedkernels::putInt;
using damagedkernels::shared;

// In the summary record: NEXT, PREV, the count, then summaries of five
// doubles (start, stop, then the six integers two to a double).
int summaryAt(const QByteArray& daf, int segment)
{
    return damagedkernels::firstSummaryRecord(daf) + 24 + segment * 40;
}
int integerAt(const QByteArray& daf, int segment, int field) { return summaryAt(daf, segment) + 16 + 4 * field; }
// The record number of the first summary record.
int firstRecord(const QByteArray& daf) { return intAt(daf, damagedkernels::dafForward); }

// SPK integers: body, centre, frame, type, begin, end; CK integers:
// instrument, frame, type, angular rates, begin, end.
enum SpkField { spkBody, spkCentre, spkFrame, spkType, spkBegin, spkEnd };
enum CkField { ckFrame = 1, ckType = 2, ckRates = 3, ckBegin = 4, ckEnd = 5 };

// The Moon in de405s.bsp: its segment is the eleventh.
constexpr int moon = 10;

// An integer of the DSK's segment, by its place after the segment's base:
// the segment's descriptor starts at integer address 4 of the file and gives
// the base as its third word. After the base: the vertex and plate counts,
// the voxel count, the grid's three extents, the coarse scale, and the sizes
// of the spatial index's lists.
int dskIntAt(const QByteArray& b, int fromBase)
{
    const int base = intAt(b, damagedkernels::dasOffset(b, 3, 6));
    return damagedkernels::dasOffset(b, 3, base + fromBase);
}
enum DskField { dskPlates = 2, dskExtent = 4, dskScale = 7, dskPointers = 9, dskListSize = 10 };

enum class Expect { Refused, Accepted, Either };

struct Row
{
    const char* name;
    const char* source;
    void (*change)(QByteArray&);
    Expect expect;
    const char* reasonPart; // for the refused
};

void addTo(QByteArray& b, int offset, int delta) { putInt(b, offset, intAt(b, offset) + delta); }

const Row rows[] = {
    // The chain read backward, as the SPK and CK searches read it: the
    // first summary record names itself before it. Tried on the toolkit:
    // spkpos_c then loops for ever.
    {"spk-prev-self.bsp", hayabusa::amicaSpk1,
     [](QByteArray& b) { putDouble(b, damagedkernels::firstSummaryRecord(b) + 8, firstRecord(b)); }, Expect::Refused,
     "read backward, goes round in a loop"},
    {"ck-prev-self.bc", hayabusa::amicaCk0,
     [](QByteArray& b) { putDouble(b, damagedkernels::firstSummaryRecord(b) + 8, firstRecord(b)); }, Expect::Refused,
     "read backward, goes round in a loop"},
    {"planets-next-self.bsp", hayabusa::de405s,
     [](QByteArray& b) { putDouble(b, damagedkernels::firstSummaryRecord(b), firstRecord(b)); }, Expect::Refused,
     "read forward, goes round in a loop"},
    // The file record's pointer to the last summary record, where the
    // backward walk starts.
    {"planets-last-record-beyond.bsp", hayabusa::de405s, [](QByteArray& b) { putInt(b, 80, 100000); },
     Expect::Refused, ""},
    {"planets-last-record-is-file-record.bsp", hayabusa::de405s, [](QByteArray& b) { putInt(b, 80, 1); },
     Expect::Either, ""},
    // Each field of a summary of the planetary SPK.
    {"planets-start-nan.bsp", hayabusa::de405s,
     [](QByteArray& b) { putDouble(b, summaryAt(b, moon), std::numeric_limits<double>::quiet_NaN()); },
     Expect::Refused, "which is no span of time"},
    {"planets-stop-before-start.bsp", hayabusa::de405s,
     [](QByteArray& b) { putDouble(b, summaryAt(b, moon) + 8, -1e9); }, Expect::Refused, "which is no span of time"},
    {"planets-body.bsp", hayabusa::de405s, [](QByteArray& b) { putInt(b, integerAt(b, moon, spkBody), 302); },
     Expect::Either, ""},
    {"planets-centre.bsp", hayabusa::de405s, [](QByteArray& b) { putInt(b, integerAt(b, moon, spkCentre), 5); },
     Expect::Either, ""},
    // Centres that lead back to the body: tried on the toolkit, spkpos_c of
    // the body then never returns.
    {"planets-own-centre.bsp", hayabusa::de405s, [](QByteArray& b) { putInt(b, integerAt(b, moon, spkCentre), 301); },
     Expect::Refused, "it gives body 301 relative to itself"},
    {"planets-centres-in-a-ring.bsp", hayabusa::de405s,
     [](QByteArray& b) {
         putInt(b, integerAt(b, moon, spkCentre), 399);
         putInt(b, integerAt(b, moon + 1, spkCentre), 301);
     },
     Expect::Refused, "followed from centre to centre, comes back to it"},
    {"planets-frame.bsp", hayabusa::de405s, [](QByteArray& b) { putInt(b, integerAt(b, moon, spkFrame), 99999); },
     Expect::Either, ""},
    {"planets-type-unknown.bsp", hayabusa::de405s, [](QByteArray& b) { putInt(b, integerAt(b, moon, spkType), 99); },
     Expect::Refused, "is of SPK type 99, which the toolkit does not read"},
    // Read as type 3, the Moon's records (degree 12, 41 words each) would
    // be half as many of another size.
    {"planets-type-3.bsp", hayabusa::de405s, [](QByteArray& b) { putInt(b, integerAt(b, moon, spkType), 3); },
     Expect::Refused, "has record words that do not fit"},
    {"planets-type-9.bsp", hayabusa::de405s, [](QByteArray& b) { putInt(b, integerAt(b, moon, spkType), 9); },
     Expect::Refused, "has record words that do not fit"},
    {"planets-begin-later.bsp", hayabusa::de405s, [](QByteArray& b) { addTo(b, integerAt(b, moon, spkBegin), 1); },
     Expect::Refused, "has record words that do not fit"},
    {"planets-begin-zero.bsp", hayabusa::de405s, [](QByteArray& b) { putInt(b, integerAt(b, moon, spkBegin), 0); },
     Expect::Refused, "outside the file"},
    {"planets-end-beyond.bsp", hayabusa::de405s, [](QByteArray& b) { addTo(b, integerAt(b, moon, spkEnd), 1000000); },
     Expect::Refused, "outside the file"},
    {"planets-end-earlier.bsp", hayabusa::de405s, [](QByteArray& b) { addTo(b, integerAt(b, moon, spkEnd), -41); },
     Expect::Refused, "has record words that do not fit"},
    // The spacecraft's states (type 9, the second segment).
    {"spk-states-type-13.bsp", hayabusa::amicaSpk1, [](QByteArray& b) { putInt(b, integerAt(b, 1, spkType), 13); },
     Expect::Either, ""},
    {"spk-states-end-earlier.bsp", hayabusa::amicaSpk1, [](QByteArray& b) { addTo(b, integerAt(b, 1, spkEnd), -1); },
     Expect::Refused, "has record words that do not fit"},
    {"spk-states-type-2.bsp", hayabusa::amicaSpk1, [](QByteArray& b) { putInt(b, integerAt(b, 1, spkType), 2); },
     Expect::Refused, "has record words that do not fit"},
    // The CK's one segment (type 3 with angular rates).
    {"ck-type-unknown.bc", hayabusa::amicaCk0, [](QByteArray& b) { putInt(b, integerAt(b, 0, ckType), 7); },
     Expect::Refused, "is of CK type 7, which the toolkit does not read"},
    {"ck-type-1.bc", hayabusa::amicaCk0, [](QByteArray& b) { putInt(b, integerAt(b, 0, ckType), 1); },
     Expect::Refused, "has record words that do not fit"},
    {"ck-type-2.bc", hayabusa::amicaCk0, [](QByteArray& b) { putInt(b, integerAt(b, 0, ckType), 2); },
     Expect::Refused, "has record words that do not fit"},
    {"ck-no-rates.bc", hayabusa::amicaCk0, [](QByteArray& b) { putInt(b, integerAt(b, 0, ckRates), 0); },
     Expect::Refused, "has record words that do not fit"},
    // Pointing relative to a frame no built-in one, whether a frame kernel
    // defines it (HAYABUSA_HP) or none does: the file is sound, and what the
    // toolkit makes of the frame is the application's to report.
    {"ck-frame-from-frame-kernel.bc", hayabusa::amicaCk0,
     [](QByteArray& b) { putInt(b, integerAt(b, 0, ckFrame), -130900); }, Expect::Accepted, ""},
    {"ck-frame-unknown.bc", hayabusa::amicaCk0, [](QByteArray& b) { putInt(b, integerAt(b, 0, ckFrame), 99999); },
     Expect::Accepted, ""},
    {"ck-begin-later.bc", hayabusa::amicaCk0, [](QByteArray& b) { addTo(b, integerAt(b, 0, ckBegin), 7); },
     Expect::Refused, "has record words that do not fit"},
    {"ck-end-beyond.bc", hayabusa::amicaCk0, [](QByteArray& b) { addTo(b, integerAt(b, 0, ckEnd), 100000); },
     Expect::Refused, "outside the file"},
    {"ck-stop-before-start.bc", hayabusa::amicaCk0, [](QByteArray& b) { putDouble(b, summaryAt(b, 0) + 8, 0); },
     Expect::Refused, "which is no span of time"},
    // A .bds is opened as a DSK whatever its ID word says.
    {"dsk-says-ek.bds", hayabusa::phobosDsk, [](QByteArray& b) { b.replace(0, 8, "DAS/EK  "); }, Expect::Refused,
     "it is named as a DSK (.bds) but its ID word says DAS/EK"},
    // The Phobos DSK's segment: its counts and the spatial index that rays
    // are traced through.
    {"dsk-plate-count.bds", hayabusa::phobosDsk, [](QByteArray& b) { addTo(b, dskIntAt(b, dskPlates), 1); },
     Expect::Either, ""},
    {"dsk-grid-extent.bds", hayabusa::phobosDsk, [](QByteArray& b) { addTo(b, dskIntAt(b, dskExtent), 1); },
     Expect::Refused, "its voxel grid"},
    {"dsk-coarse-scale.bds", hayabusa::phobosDsk, [](QByteArray& b) { putInt(b, dskIntAt(b, dskScale), 1); },
     Expect::Either, ""},
    {"dsk-voxel-pointers.bds", hayabusa::phobosDsk, [](QByteArray& b) { addTo(b, dskIntAt(b, dskPointers), -400); },
     Expect::Either, ""},
    {"dsk-voxel-list-size.bds", hayabusa::phobosDsk,
     [](QByteArray& b) { putInt(b, dskIntAt(b, dskListSize), 1 << 30); }, Expect::Refused, "SPICE("},
    {"dsk-says-pck.bds", hayabusa::phobosDsk, [](QByteArray& b) { b.replace(0, 8, "DAS/PCK "); }, Expect::Refused,
     "its ID word says DAS/PCK"},
};

QString write(const Row& row, const QString& folder)
{
    QByteArray bytes = damagedkernels::readAll(shared(row.source));
    if (bytes.size() < 1024)
        return QString();
    row.change(bytes);
    QFile out(folder + QLatin1Char('/') + QLatin1String(row.name));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
        return QString();
    return out.fileName();
}

TEST(KernelCheckReads, WhatTheCheckAcceptsTheApplicationCanRead)
{
    QTemporaryDir base;
    const QString dir = base.path() + QStringLiteral("/d\u00e9g\u00e2t' \u5c0f\u60d1\u661f");
    ASSERT_TRUE(QDir().mkpath(dir));
    vetteddamage::checkRows(rows, dir, write, [](const Row& row, const KernelVerdict& verdict, const QString& path) {
        if (row.expect == Expect::Accepted) {
            EXPECT_TRUE(verdict.accepted) << verdict.reason.toStdString();
        }
        if (verdict.accepted) {
            EXPECT_EQ(laterreads::howTheyDied(path), QString()) << "accepted, then the reads died";
        }
    });
}

// Sound files of every type whose records the check lists, written by the
// toolkit's own writers with one record, a hundred and one (a record
// directory starts after the hundredth) and two hundred and fifty: each
// passes, and its later reads come to an end.
TEST(KernelCheckReads, SoundFilesOfEachTypeReadRecordByRecordPass)
{
    QTemporaryDir dir;
    erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
    QStringList paths;
    for (const int n : {1, 101, 250}) {
        const double step = 10;
        const double last = std::max(1, n - 1) * step;
        std::vector<double> epochs(static_cast<size_t>(n));
        std::vector<double> stops(static_cast<size_t>(n));
        std::vector<double> states(size_t(std::max(2, n)) * 6);
        std::vector<double> quats(size_t(n) * 4);
        std::vector<double> rates(size_t(n) * 3, 1e-4);
        std::vector<double> seconds(size_t(n), 1.0);
        for (int i = 0; i < n; ++i) {
            epochs[size_t(i)] = i * step;
            stops[size_t(i)] = i * step + step / 2;
            quats[size_t(i) * 4] = 1;
        }
        for (size_t i = 0; i < states.size(); i += 6) {
            states[i] = 1e6 + double(i);
            states[i + 4] = 3;
        }
        // Chebyshev records of degree 2: a middle, a radius and three
        // coefficients for each component (six for type 3).
        std::vector<double> cheb2(size_t(n) * 9, 0.5);
        std::vector<double> cheb3(size_t(n) * 18, 0.5);
        const auto six = reinterpret_cast<const double(*)[6]>(states.data());
        const auto four = reinterpret_cast<const double(*)[4]>(quats.data());
        const auto three = reinterpret_cast<const double(*)[3]>(rates.data());
        const QString spk = dir.filePath(QStringLiteral("types %1.bsp").arg(n));
        const QString ck = dir.filePath(QStringLiteral("types %1.bc").arg(n));
        SpiceInt handle = 0;
        spkopn_c(QFile::encodeName(spk).constData(), "types", 0, &handle);
        spkw02_c(handle, -2, 10, "J2000", 0, n * step, "2", step, n, 2, cheb2.data(), 0);
        spkw03_c(handle, -3, 10, "J2000", 0, n * step, "3", step, n, 2, cheb3.data(), 0);
        const int states89 = std::max(2, n);
        spkw08_c(handle, -8, 10, "J2000", 0, (states89 - 1) * step, "8", 1, states89, six, 0, step);
        spkw12_c(handle, -12, 10, "J2000", 0, (states89 - 1) * step, "12", 1, states89, six, 0, step);
        if (n > 1) {
            spkw09_c(handle, -9, 10, "J2000", 0, last, "9", 1, n, six, epochs.data());
            spkw13_c(handle, -13, 10, "J2000", 0, last, "13", 1, n, six, epochs.data());
        }
        spkcls_c(handle);
        ckopn_c(QFile::encodeName(ck).constData(), "types", 0, &handle);
        ckw01_c(handle, 0, last, -1001, "J2000", SPICETRUE, "1", n, epochs.data(), four, three);
        ckw01_c(handle, 0, last, -1002, "J2000", SPICEFALSE, "1", n, epochs.data(), four, three);
        ckw02_c(handle, 0, stops.back(), -2000, "J2000", "2", n, epochs.data(), stops.data(), four, three,
                seconds.data());
        const double starts[] = {0};
        ckw03_c(handle, 0, last, -3001, "J2000", SPICETRUE, "3", n, epochs.data(), four, three, 1, starts);
        ckw03_c(handle, 0, last, -3002, "J2000", SPICEFALSE, "3", n, epochs.data(), four, three, 1, starts);
        ckcls_c(handle);
        ASSERT_FALSE(failed_c()) << n;
        paths << spk << ck;
    }
    const QVector<KernelVerdict> verdicts = KernelVetter().check(paths);
    ASSERT_EQ(verdicts.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        EXPECT_TRUE(verdicts[i].accepted) << verdicts[i].reason.toStdString();
        EXPECT_EQ(laterreads::howTheyDied(paths[i]), QString());
    }
}

// The untouched kernels pass, and the later reads of them come to an end:
// the reads are the ones above, not reads that die on any file.
TEST(KernelCheckReads, TheSharedKernelsPassAndReadToTheEnd)
{
    const char* sources[] = {hayabusa::de405s, hayabusa::amicaSpk1, hayabusa::amicaCk0, hayabusa::phobosDsk};
    QStringList paths;
    for (const char* source : sources)
        paths << shared(source);
    const QVector<KernelVerdict> verdicts = KernelVetter().check(paths);
    ASSERT_EQ(verdicts.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        EXPECT_TRUE(verdicts[i].accepted) << verdicts[i].reason.toStdString();
        EXPECT_EQ(laterreads::howTheyDied(paths[i]), QString()) << paths[i].toStdString();
    }
}

} // namespace
