// Kernels read apart by the kernelcheck program before the application loads
// them: the real data set passes, and files damaged the way a cut download or
// a bad disk damages them (one header or summary field changed) are refused
// with the reason, whether the toolkit reports an error, stops the process or
// never returns. The damaged files are the shared fixtures and copies of the
// shared kernels changed here; what the toolkit does with each was found by
// running it (see the comments of each row).
#include "kernelvetter.h"

#include "../support/hayabusadata.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <ostream>

void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

QString shared(const char* relative) { return QString::fromStdString(hayabusa::dataPath(relative)); }
QString fixture(const char* name) { return QStringLiteral(QUILL_SHARED_DATA "/../fixtures/") + name; }

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Little-endian fields, as the shared kernels are written ("LTL-IEEE").
qint32 intAt(const QByteArray& bytes, int offset) { return qFromLittleEndian<qint32>(bytes.constData() + offset); }
void putInt(QByteArray& bytes, int offset, qint32 value) { qToLittleEndian(value, bytes.data() + offset); }
void putDouble(QByteArray& bytes, int offset, double value)
{
    quint64 raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    qToLittleEndian(raw, bytes.data() + offset);
}

// Byte offsets in a DAF file record: ND, NI, then after the internal name
// the first summary record's number; in a summary record the doubles NEXT,
// PREV and the number of summaries. In a DAS file record: the reserved and
// comment record counts.
constexpr int dafNd = 8;
constexpr int dafNi = 12;
constexpr int dafForward = 76;
int firstSummaryRecord(const QByteArray& daf) { return (intAt(daf, dafForward) - 1) * 1024; }
constexpr int dasReservedRecords = 68;
constexpr int dasCommentRecords = 76;

enum class Outcome { Accepted, ToolkitError, Stopped, TooSlow };

struct Damage
{
    const char* name;
    const char* source; // under the shared data folder
    void (*change)(QByteArray&);
    Outcome outcome;
    const char* reasonPart; // a piece of the reason given
};

const Damage damages[] = {
    // Tried on the toolkit: a CK claiming 1e8 summaries in its first summary
    // record reads past the record's buffer (SPICE(BADSUBSCRIPT), abort).
    {"ck-summary-count.bc", hayabusa::amicaCk0,
     [](QByteArray& b) { putDouble(b, firstSummaryRecord(b) + 16, 1e8); }, Outcome::Stopped,
     "the toolkit stopped reading it"},
    {"ck-nd.bc", hayabusa::amicaCk0, [](QByteArray& b) { putInt(b, dafNd, 3); }, Outcome::ToolkitError,
     "(ND 3, NI 6) are not those of CK files"},
    // A summary record whose forward pointer names itself: the walk of the
    // chain never ends.
    {"ck-next-self.bc", hayabusa::amicaCk0,
     [](QByteArray& b) { putDouble(b, firstSummaryRecord(b), intAt(b, dafForward)); }, Outcome::TooSlow,
     "reading it did not finish in 5 s"},
    {"ck-next-beyond.bc", hayabusa::amicaCk0, [](QByteArray& b) { putDouble(b, firstSummaryRecord(b), 1e6); },
     Outcome::ToolkitError, "SPICE("},
    {"spk-forward-beyond.bsp", hayabusa::amicaSpk1, [](QByteArray& b) { putInt(b, dafForward, 100000); },
     Outcome::ToolkitError, "SPICE("},
    {"spk-ni.bsp", hayabusa::amicaSpk1, [](QByteArray& b) { putInt(b, dafNi, 250); }, Outcome::ToolkitError,
     "(ND 2, NI 250) are not those of SPK files"},
    // DSK file records: a negative reserved-record count or three comment
    // records abort the open; three reserved records loop in it.
    {"dsk-reserved-negative.bds", hayabusa::phobosDsk, [](QByteArray& b) { putInt(b, dasReservedRecords, -1); },
     Outcome::Stopped, "the toolkit stopped reading it"},
    {"dsk-comments-3.bds", hayabusa::phobosDsk, [](QByteArray& b) { putInt(b, dasCommentRecords, 3); },
     Outcome::Stopped, "the toolkit stopped reading it"},
    {"dsk-reserved-3.bds", hayabusa::phobosDsk, [](QByteArray& b) { putInt(b, dasReservedRecords, 3); },
     Outcome::TooSlow, "reading it did not finish in 5 s"},
    {"dsk-comments-beyond.bds", hayabusa::phobosDsk, [](QByteArray& b) { putInt(b, dasCommentRecords, 1000000); },
     Outcome::ToolkitError, "SPICE("},
};

// A temporary folder whose path has blanks, an apostrophe and non-ASCII
// letters: every path reaches the program byte for byte.
struct StrangeDir
{
    QTemporaryDir base;
    QString path = base.path() + QStringLiteral("/d\u00e9g\u00e2t' \u5c0f\u60d1\u661f");
    StrangeDir() { QDir().mkpath(path); }
    QString file(const char* name) const { return path + QLatin1Char('/') + QLatin1String(name); }
};

QString writeDamaged(const StrangeDir& dir, const Damage& damage)
{
    QByteArray bytes = readAll(shared(damage.source));
    damage.change(bytes);
    QFile out(dir.file(damage.name));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return QString();
    return out.fileName();
}

TEST(KernelCheck, TheRealDataSetPasses)
{
    QStringList paths;
    for (const char* k : hayabusa::join({hayabusa::bothImages(),
                                         {hayabusa::amicaAddendum, hayabusa::nirsAddendum, hayabusa::itokawaDsk,
                                          hayabusa::phobosDsk}}))
        paths << shared(k);
    const QVector<KernelVerdict> verdicts = KernelVetter().check(paths);
    ASSERT_EQ(verdicts.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i)
        EXPECT_TRUE(verdicts[i].accepted) << paths[i].toStdString() << ": " << verdicts[i].reason.toStdString();
}

// Every damaged file in one batch with good kernels between them: each
// death or stall of the program costs only the file it was reading, and the
// run goes on with the next.
TEST(KernelCheck, DamagedKernelsAreRefusedAndTheBatchGoesOn)
{
    StrangeDir dir;
    QStringList paths;
    QStringList reasons;
    QVector<bool> good;
    const QString goodSpk = dir.file("good copy.bsp");
    ASSERT_TRUE(QFile::copy(shared(hayabusa::amicaSpk0), goodSpk));
    auto add = [&](const QString& path, bool accepted, const QString& reasonPart) {
        paths << path << goodSpk;
        good << accepted << true;
        reasons << reasonPart << QString();
    };
    add(fixture("spk-summary-count-huge.bsp"), false, "the toolkit stopped reading it");
    add(fixture("dsk-reserved-records-4.bds"), false, "the toolkit stopped reading it");
    add(fixture("dsk-comment-records-32-hangs.bds"), false, "reading it did not finish in 5 s");
    add(fixture("spk-bad-summary-format.bsp"), false, "are not those of SPK files (ND 2, NI 6)");
    for (const Damage& damage : damages) {
        const QString path = writeDamaged(dir, damage);
        ASSERT_FALSE(path.isEmpty()) << damage.name;
        add(path, damage.outcome == Outcome::Accepted, damage.reasonPart);
    }

    const QVector<KernelVerdict> verdicts = KernelVetter().check(paths);
    ASSERT_EQ(verdicts.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        EXPECT_EQ(verdicts[i].accepted, good[i]) << verdicts[i].reason.toStdString();
        EXPECT_TRUE(verdicts[i].reason.contains(reasons[i])) << verdicts[i].reason.toStdString();
    }
}

TEST(KernelCheck, TheTimeLimitGrowsOnlyForLargeFiles)
{
    StrangeDir dir;
    QFile big(dir.file("big.bsp"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64(300) * 1024 * 1024)); // sparse: 300 MB, 200 MB beyond the first 100
    big.close();
    EXPECT_EQ(KernelVetter::timeLimitSeconds(shared(hayabusa::itokawaDsk)), 5);
    EXPECT_EQ(KernelVetter::timeLimitSeconds(big.fileName()), 15);
}

TEST(KernelCheck, WithoutTheProgramNothingPasses)
{
    const QStringList paths{shared(hayabusa::lsk), shared(hayabusa::amicaSpk0)};
    const QVector<KernelVerdict> verdicts = KernelVetter(QStringLiteral("/nonexistent/kernelcheck")).check(paths);
    ASSERT_EQ(verdicts.size(), 2);
    for (const KernelVerdict& verdict : verdicts) {
        EXPECT_FALSE(verdict.accepted);
        EXPECT_TRUE(verdict.reason.contains("could not be started")) << verdict.reason.toStdString();
    }
}

} // namespace
