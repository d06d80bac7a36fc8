// The probe borrows the toolkit's process-wide error settings for one
// operation; whatever they were before, they must come back unchanged and
// with no failure left pending.
#include "spiceerrorprobe.h"
#include "spicetoolkit.h"

#include "../support/hayabusadata.h"
#include "../support/kernelpool.h"
#include "../support/textkernels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <string>

namespace {

std::string errorAction()
{
    char text[32] = {};
    erract_c("GET", sizeof text, text);
    return text;
}

std::string errorOutput()
{
    char text[128] = {};
    errprt_c("GET", sizeof text, text);
    return text;
}

TEST(SpiceErrorProbe, RestoresEverySettingItFound)
{
    const struct
    {
        const char* action;
        const char* output;
    } cases[] = {{"IGNORE", "NONE"}, {"RETURN", "NONE"}, {"RETURN", "SHORT, LONG"}, {"IGNORE", "ALL"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " / " + c.output);
        erract_c("SET", 0, const_cast<SpiceChar*>(c.action));
        errprt_c("SET", 0, const_cast<SpiceChar*>("NONE"));
        errprt_c("SET", 0, const_cast<SpiceChar*>(c.output));
        const std::string action = errorAction();
        const std::string output = errorOutput();
        {
            SpiceErrorProbe probe;
            EXPECT_EQ(errorAction(), "RETURN");
            // A failure inside the probe is seen by it and goes no further.
            SpiceDouble et = 0;
            str2et_c("not a time at all", &et);
            EXPECT_TRUE(probe.failed());
        }
        EXPECT_FALSE(failed_c()) << "a failure was left pending";
        EXPECT_EQ(errorAction(), action);
        EXPECT_EQ(errorOutput(), output);
        reset_c();
    }
    erract_c("SET", 0, const_cast<SpiceChar*>("IGNORE"));
}

// A kernel the toolkit fails on, itself or in a file it brings, leaves the
// pool as it was and says why; one it takes is loaded whole.
TEST(FurnishWhole, ARefusedKernelLeavesThePoolAsItWas)
{
    kclear_c();
    // A folder whose path is longer than one of the toolkit's strings holds,
    // so that the text kernels continue it over several.
    QTemporaryDir dir(QDir::tempPath()
                      + QStringLiteral("/it's a fold\u00e9r whose name goes on and on and on past eighty XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString lsk = dir.filePath(QStringLiteral("extra leapseconds.tls"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(hayabusa::dataPath(hayabusa::lsk)), lsk));
    const QString broken = dir.filePath(QStringLiteral("broken.tpc"));
    {
        QFile out(broken);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const QByteArray text("KPL/PCK\n\\begindata\n= 5\n");
        ASSERT_EQ(out.write(text), text.size());
    }
    const QString missing = dir.filePath(QStringLiteral("missing.bsp"));
    const struct
    {
        const char* what;
        QString path;
        bool taken;
        QStringList named; // in the message
        int added;         // kernels in the pool after it
    } cases[] = {
        {"a meta-kernel whose second file is missing",
         textkernels::write(dir.filePath("missing second.tm"), "KPL/MK", dir.path(),
                            {"extra leapseconds.tls", "missing.bsp"}),
         false, {"SPICE(NOSUCHFILE): ", dir.filePath("missing second.tm"), missing}, 0},
        {"a text kernel that names no file, with a malformed assignment", broken, false,
         {"SPICE(BADVARASSIGN): ", broken}, 0},
        {"a missing file", missing, false, {"SPICE(NOSUCHFILE): ", missing}, 0},
        {"a meta-kernel naming a sound file",
         textkernels::write(dir.filePath("sound.tm"), "KPL/MK", dir.path(), {"extra leapseconds.tls"}), true, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.path.isEmpty());
        const SpiceInt before = kernelpool::count();
        std::string why;
        EXPECT_EQ(furnishWhole(QFile::encodeName(c.path).constData(), &why), c.taken) << why;
        EXPECT_FALSE(failed_c());
        EXPECT_EQ(kernelpool::count(), before + c.added);
        EXPECT_EQ(kernelpool::holds(lsk), c.taken);
        const QString said = QString::fromStdString(why);
        EXPECT_EQ(said.isEmpty(), c.taken) << why;
        for (const QString& part : c.named)
            EXPECT_TRUE(said.contains(part)) << why << "\n lacks " << part.toStdString();
    }
    kclear_c();
}

} // namespace
