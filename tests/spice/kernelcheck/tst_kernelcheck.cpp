// Kernels read apart by the kernelcheck program before the application loads
// them: the real data set passes, and files damaged the way a cut download or
// a bad disk damages them (one header or summary field changed) are refused
// with the reason, whether the toolkit reports an error, stops the process or
// never returns. The damaged files are the shared fixtures and copies of the
// shared kernels changed here; what the toolkit does with each was found by
// running it (see the comments of each row).
#include "kernelvetter.h"

#include "../../support/damagedkernels.h"
#include "../../support/hayabusadata.h"
#include "../../support/manybodyspk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ostream>

void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using damagedkernels::Damage;
using damagedkernels::fixture;
using damagedkernels::Outcome;
using damagedkernels::shared;

// A temporary folder whose path has blanks, an apostrophe and non-ASCII
// letters: every path reaches the program byte for byte.
struct StrangeDir
{
    QTemporaryDir base;
    QString path = base.path() + QStringLiteral("/d\u00e9g\u00e2t' \u5c0f\u60d1\u661f");
    StrangeDir() { QDir().mkpath(path); }
    QString file(const char* name) const { return path + QLatin1Char('/') + QLatin1String(name); }
};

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
    add(fixture("spk-summary-count-huge.bsp"), false, "summary record 4 claims 182502998.19036102 summaries");
    add(fixture("dsk-reserved-records-4.bds"), false, "the toolkit stopped reading it");
    add(fixture("dsk-comment-records-32-hangs.bds"), false, "reading it did not finish in 5 s");
    add(fixture("spk-bad-summary-format.bsp"), false, "are not those of SPK files (ND 2, NI 6)");
    for (const Damage& damage : damagedkernels::damages) {
        const QString path = damagedkernels::write(damage, dir.path);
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

// Bodies by the thousand, each in a segment of its own: the check reads
// the file once, not once per body, and passes it.
TEST(KernelCheck, AnSpkOfThreeThousandBodiesPasses)
{
    StrangeDir dir;
    const QString path = dir.file("many bodies.bsp");
    ASSERT_TRUE(manybodyspk::write(path, 3000));

    const KernelVerdict verdict = KernelVetter().check(path);
    EXPECT_TRUE(verdict.accepted) << verdict.reason.toStdString();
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
