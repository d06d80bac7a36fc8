// Text kernels that name kernels to load (a meta-kernel, or any text kernel
// that sets KERNELS_TO_LOAD, such as an IK): the check reads each named file
// as the toolkit would find it (path symbols put in, strings continued with
// "+", a relative name taken from the working directory) and refuses the
// text kernel when one fails, naming both files.
#include "kernelvetter.h"

#include "../../support/damagedkernels.h"
#include "../../support/hayabusadata.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ostream>

void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using damagedkernels::shared;

// A string value of a text kernel: apostrophes doubled, and cut into pieces
// the toolkit puts together again (each but the last ending in "+"), short
// enough for its line and value lengths.
QString quoted(const QString& text)
{
    QStringList pieces;
    for (int i = 0; i < text.size(); i += 30)
        pieces << text.mid(i, 30);
    for (int i = 0; i < pieces.size(); ++i) {
        const QString more = i + 1 < pieces.size() ? QStringLiteral("+") : QString();
        pieces[i] = QLatin1Char('\'') + pieces[i].replace(QLatin1Char('\''), QLatin1String("''")) + more +
                    QLatin1Char('\'');
    }
    return pieces.join(QLatin1String("\n  "));
}

struct TextKernels : ::testing::Test
{
    QTemporaryDir base;
    // Blanks and an apostrophe; the toolkit takes no other bytes than ASCII
    // in a text kernel, so the folder's name has none either.
    QString dir = base.path() + QStringLiteral("/kernel set's files");
    QString goodSpk;
    QString goodCk;
    QString loopingSpk; // the first summary record names itself before it
    QString ekDsk;      // a .bds whose ID word says DAS/EK
    QString cwd = QDir::currentPath();

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(dir));
        goodSpk = dir + QStringLiteral("/good.bsp");
        goodCk = dir + QStringLiteral("/good.bc");
        ASSERT_TRUE(QFile::copy(shared(hayabusa::amicaSpk1), goodSpk));
        ASSERT_TRUE(QFile::copy(shared(hayabusa::amicaCk0), goodCk));
        loopingSpk = damaged(hayabusa::amicaSpk1, "looping.bsp", [](QByteArray& b) {
            damagedkernels::putDouble(b, damagedkernels::firstSummaryRecord(b) + 8,
                                      damagedkernels::intAt(b, damagedkernels::dafForward));
        });
        ekDsk = damaged(hayabusa::phobosDsk, "shape.bds", [](QByteArray& b) { b.replace(0, 8, "DAS/EK  "); });
    }
    void TearDown() override { QDir::setCurrent(cwd); }

    QString damaged(const char* source, const char* name, void (*change)(QByteArray&))
    {
        QByteArray bytes = damagedkernels::readAll(shared(source));
        change(bytes);
        return writeFile(name, bytes);
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile out(dir + QLatin1Char('/') + name);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush())
            << name.toStdString();
        return out.fileName();
    }
    // A text kernel of the given first line and assignments.
    QString textKernel(const QString& name, const char* kind, const QStringList& assignments)
    {
        return writeFile(name, (QStringLiteral("KPL/%1\n\\begindata\n").arg(QLatin1String(kind)) +
                                assignments.join(QLatin1Char('\n')) + QStringLiteral("\n\\begintext\n"))
                                   .toLatin1());
    }
    static QString toLoad(const QStringList& files)
    {
        QStringList values;
        for (const QString& f : files)
            values << quoted(f);
        return QStringLiteral("KERNELS_TO_LOAD = ( ") + values.join(QLatin1String(",\n  ")) + QStringLiteral(" )");
    }
    static KernelVerdict check(const QString& path) { return KernelVetter().check(path); }
};

TEST_F(TextKernels, AMetaKernelOfGoodKernelsPasses)
{
    // The clone's own path may hold letters a text kernel cannot carry, so
    // the leapseconds file is named from the kernel set's folder too.
    ASSERT_TRUE(QFile::copy(shared(hayabusa::lsk), dir + QStringLiteral("/naif0012.tls")));
    const QString tm = textKernel("good.tm", "MK",
                                  {QStringLiteral("PATH_VALUES = ( %1 )").arg(quoted(dir)),
                                   QStringLiteral("PATH_SYMBOLS = ( 'SET' )"),
                                   toLoad({QStringLiteral("$SET/good.bsp"), QStringLiteral("$SET/good.bc"),
                                           QStringLiteral("$SET/naif0012.tls")})});
    const KernelVerdict verdict = check(tm);
    EXPECT_TRUE(verdict.accepted) << verdict.reason.toStdString();
}

// A file named by a text kernel fails: the text kernel is refused, and the
// reason names the file, the text kernel, and the file's own reason.
TEST_F(TextKernels, ANamedFileThatFailsRefusesTheTextKernelWithBothNames)
{
    const QString loopReason = QStringLiteral("its summary chain, read backward, goes round in a loop");
    const QString ekReason = QStringLiteral("it is named as a DSK (.bds) but its ID word says DAS/EK");

    const QString meta = textKernel("symbols.tm", "MK",
                                    {QStringLiteral("PATH_VALUES = ( %1 )").arg(quoted(dir)),
                                     QStringLiteral("PATH_SYMBOLS = ( 'SET' )"),
                                     toLoad({QStringLiteral("$SET/good.bsp"), QStringLiteral("$SET/looping.bsp")})});
    const QString ik =
        textKernel("camera.ti", "IK", {QStringLiteral("INS-130102_FOCAL_LENGTH = 120.8"), toLoad({ekDsk})});
    const QString inner = textKernel("inner.tm", "MK", {toLoad({goodCk, loopingSpk})});
    const QString outer = textKernel("outer.tm", "MK", {toLoad({goodSpk, inner})});
    const QString missing = textKernel("missing.tm", "MK", {toLoad({dir + QStringLiteral("/nowhere.bsp")})});
    const QString self = textKernel("self.tm", "MK", {toLoad({dir + QStringLiteral("/self.tm")})});
    // A text kernel that names another one naming kernels: the toolkit
    // refuses it (SPICE(RECURSIVELOADING)), whatever the inner one names.
    const QString goodInner = textKernel("good-inner.tm", "MK", {toLoad({goodSpk})});
    const QString nesting = textKernel("nesting.tm", "MK", {toLoad({goodInner})});

    struct Case
    {
        QString path;
        QString reason;
    };
    const Case cases[] = {
        {meta, loopingSpk + ", named by " + meta + ": " + loopReason},
        {ik, ekDsk + ", named by " + ik + ": " + ekReason},
        {outer, loopingSpk + ", named by " + inner + ", named by " + outer + ": " + loopReason},
        {missing, dir + "/nowhere.bsp, named by " + missing + ": no such file"},
        {self, self + ", named by " + self +
                   ": it is a text kernel already being loaded, which would load it again for ever"},
        {nesting, goodInner + ", named by " + nesting +
                      ": it names kernels to load in turn, which the toolkit refuses in a text kernel that another "
                      "names"},
    };
    QStringList paths;
    for (const Case& c : cases)
        paths << c.path;
    const QVector<KernelVerdict> verdicts = KernelVetter().check(paths);
    ASSERT_EQ(verdicts.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        EXPECT_FALSE(verdicts[i].accepted);
        EXPECT_EQ(verdicts[i].reason, cases[i].reason);
    }
}

// A named file on which the toolkit stops or hangs: the check's own process
// ends there, and the reason still names both files, the text kernel's
// path byte for byte whatever letters it holds.
TEST_F(TextKernels, ANamedFileThatStopsOrHangsTheToolkitIsNamedWithItsTextKernel)
{
    const QString stopping = damagedkernels::write(damagedkernels::named("dsk-comments-3.bds"), dir);
    const QString hanging = damagedkernels::write(damagedkernels::named("dsk-reserved-3.bds"), dir);
    ASSERT_FALSE(stopping.isEmpty() || hanging.isEmpty());
    const QString lettered = base.path() + QStringLiteral("/d\u00e9g\u00e2t \u5c0f\u60d1\u661f");
    ASSERT_TRUE(QDir().mkpath(lettered));
    const QString first = textKernel("first.tm", "MK", {toLoad({goodSpk, stopping})});
    const QString second = textKernel("second.tm", "MK", {toLoad({hanging, goodSpk})});
    const QString moved = lettered + QStringLiteral("/second.tm");
    ASSERT_TRUE(QFile::rename(second, moved));

    const QVector<KernelVerdict> verdicts = KernelVetter().check(QStringList{first, moved, goodSpk});
    ASSERT_EQ(verdicts.size(), 3);
    EXPECT_EQ(verdicts[0].reason, stopping + ", named by " + first + ": the toolkit stopped reading it");
    EXPECT_EQ(verdicts[1].reason, hanging + ", named by " + moved + ": reading it did not finish in 5 s");
    EXPECT_FALSE(verdicts[0].accepted || verdicts[1].accepted);
    EXPECT_TRUE(verdicts[2].accepted) << verdicts[2].reason.toStdString();
}

// A relative name is found as the toolkit finds it: from the working
// directory, which the check shares with the application, not from the
// text kernel's folder.
TEST_F(TextKernels, RelativeNamesAreTakenFromTheWorkingDirectory)
{
    const QString elsewhere = base.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString tm = textKernel("relative.tm", "MK", {toLoad({QStringLiteral("looping.bsp")})});

    ASSERT_TRUE(QDir::setCurrent(dir));
    const KernelVerdict fromItsFolder = check(tm);
    EXPECT_EQ(fromItsFolder.reason,
              "looping.bsp, named by " + tm + ": its summary chain, read backward, goes round in a loop");

    ASSERT_TRUE(QDir::setCurrent(elsewhere));
    const KernelVerdict fromElsewhere = check(tm);
    EXPECT_EQ(fromElsewhere.reason, "looping.bsp, named by " + tm + ": no such file");

    ASSERT_TRUE(QFile::copy(goodSpk, elsewhere + QStringLiteral("/looping.bsp")));
    const KernelVerdict goodThere = check(tm);
    EXPECT_TRUE(goodThere.accepted) << goodThere.reason.toStdString();
}

} // namespace
