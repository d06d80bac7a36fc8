#include <gtest/gtest.h>

#include <QSettings>

#include <cmath>
#include <QTemporaryDir>

#include "kernelfiles.h"
#include "spicetoolkit.h"

using namespace kernelfiles;

namespace {

class KernelFiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        char action[] = "IGNORE";
        erract_c("SET", 0, action);
        furnsh_c(QUILL_SHARED_DATA "/generic/naif0012.tls");
    }
    static void TearDownTestSuite() { kclear_c(); }

    static SpiceDouble et(const char* utc)
    {
        SpiceDouble value = 0;
        utc2et_c(utc, &value);
        return value;
    }
};

TEST_F(KernelFiles, SpkSetupTextHasTwentyLinesAndEndsWithTwoLineFeeds)
{
    SpkSetup s;
    s.objectID = -130;
    s.scName = "HAYABUSA";
    s.centerID = 2025143;
    s.targetName = "ITOKAWA";
    s.fkFile = "/k/fk/it's.tf"; // a quote stays as it is
    s.frameName = "HAYABUSA_HP";
    s.lskFile = "/k/naif0012.tls";
    s.inputDataFileName = "./run1.txt";
    s.outputSPKFileName = "/tmp/x/run1.bsp";
    const QStringList lines = spkSetupLines(s);
    ASSERT_EQ(lines.size(), 20);
    const QStringList expected = {
        "\\begindata",
        "INPUT_DATA_TYPE   = 'STATES'",
        "OUTPUT_SPK_TYPE   = 9",
        "OBJECT_ID         = -130",
        "OBJECT_NAME       = 'HAYABUSA'",
        "CENTER_ID         = 2025143",
        "CENTER_NAME       = 'ITOKAWA'",
        "FRAME_DEF_FILE    = '/k/fk/it's.tf'",
        "REF_FRAME_NAME    = 'HAYABUSA_HP'",
        "PRODUCER_ID       = 'QUILLNOVA2'",
        "DATA_ORDER        = 'EPOCH X Y Z VX VY VZ'",
        "INPUT_DATA_UNITS  = ('ANGLES=DEGREES' 'DISTANCES=km')",
        "DATA_DELIMITER    = ' '",
        "LINES_PER_RECORD  = 1",
        "LEAPSECONDS_FILE  = '/k/naif0012.tls'",
        "IGNORE_FIRST_LINE = 0",
        "POLYNOM_DEGREE    = 2",
        "SEGMENT_ID\t     = 'SPK_STATES_09'",
        "INPUT_DATA_FILE   = './run1.txt'",
        "OUTPUT_SPK_FILE   = '/tmp/x/run1.bsp'",
    };
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(lines.at(i).toStdString(), expected.at(i).toStdString()) << "line " << i + 1;
    const QString text = setupText(lines);
    EXPECT_TRUE(text.endsWith("'/tmp/x/run1.bsp'\n\n"));
    EXPECT_EQ(text.count('\n'), 21);
}

TEST_F(KernelFiles, EmptyValuesGiveEmptyQuotes)
{
    const QStringList spk = spkSetupLines(SpkSetup());
    EXPECT_EQ(spk.at(4).toStdString(), "OBJECT_NAME       = ''");
    for (int i : {6, 7, 8, 14, 18, 19})
        EXPECT_TRUE(spk.at(i).endsWith("= ''")) << spk.at(i).toStdString();
    const QStringList ck = ckSetupLines(CkSetup());
    ASSERT_EQ(ck.size(), 12);
    for (int i : {1, 2, 3, 6})
        EXPECT_TRUE(ck.at(i).endsWith("= ''")) << ck.at(i).toStdString();
}

TEST_F(KernelFiles, CkSetupLines)
{
    CkSetup s;
    s.lskFile = "/k/l.tls";
    s.sclkFile = "/k/s.tsc";
    s.fkFile = "/k/f.tf";
    s.instrumentID = -130102;
    s.frameName = "HAYABUSA_HP";
    const QString text = setupText(ckSetupLines(s));
    EXPECT_EQ(text.toStdString(),
              "\\begindata\n"
              "LSK_FILE_NAME          = '/k/l.tls'\n"
              "SCLK_FILE_NAME         = '/k/s.tsc'\n"
              "FRAMES_FILE_NAME       = '/k/f.tf'\n"
              "CK_TYPE                = 3\n"
              "INSTRUMENT_ID          = -130102\n"
              "REFERENCE_FRAME_NAME   = 'HAYABUSA_HP'\n"
              "ANGULAR_RATE_PRESENT   = 'MAKE UP/NO AVERAGING'\n"
              "QUATERNION_NORM_ERROR  = 0.5\n"
              "INPUT_TIME_TYPE        = 'UTC'\n"
              "INPUT_DATA_TYPE        = 'SPICE QUATERNIONS'\n"
              "PRODUCER_ID            = 'QUILLNOVA2'\n\n");
}

TEST_F(KernelFiles, DataFileNames)
{
    const std::pair<QString, QString> spk[] = {
        {"/tmp/x/run1.bsp", "./run1.txt"}, {"/data/orbit.bsp", "./orbit.txt"}, {"orbit.BSP", "./orbit.txt"},
        {"/data/orbit", "./orbit.txt"},   {"/data/a.txt", "./a.txt.txt"},
    };
    for (const auto& [kernel, data] : spk)
        EXPECT_EQ(spkDataFileName(kernel).toStdString(), data.toStdString()) << kernel.toStdString();
    const std::pair<QString, QString> ck[] = {
        {"/tmp/x/run1.bc", "./run1.txt"}, {"/data/att.bc", "./att.txt"}, {"/data/att", "./att.txt"}};
    for (const auto& [kernel, data] : ck)
        EXPECT_EQ(ckDataFileName(kernel).toStdString(), data.toStdString()) << kernel.toStdString();
}

TEST_F(KernelFiles, MergeKeepsOneLinePerEpochInTimeOrder)
{
    QString text;
    const char* epochs[] = {"2010-01-01T12:00:10", "2010-01-01T12:00:00", "2010-01-01T12:00:05"};
    for (const char* e : epochs)
        text = mergeEpochLine(text, et(e), editorLine(et(e), 1, 2, 3)).join('\n');
    QStringList lines = text.split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).startsWith("2010-01-01T12:00:00 "));
    EXPECT_TRUE(lines.at(1).startsWith("2010-01-01T12:00:05 "));
    EXPECT_TRUE(lines.at(2).startsWith("2010-01-01T12:00:10 "));

    // A second answer at a listed epoch replaces that line; blank lines vanish.
    text = "\n   \n" + text + "\n\n";
    lines = mergeEpochLine(text, et(epochs[2]), editorLine(et(epochs[2]), 4.5, -2, 1e-7));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(1).toStdString(), "2010-01-01T12:00:05 4.5 -2 1e-07");
}

TEST_F(KernelFiles, MergeCollapsesHandTypedDuplicatesAndKeepsUnreadableLines)
{
    const QString text = "2010-01-01T00:00:00 1 1 1\nnot a time 1 2 3\n2010-01-01T00:00:00 2 2 2";
    const QStringList lines =
        mergeEpochLine(text, et("2009-12-31T00:00:00"), editorLine(et("2009-12-31T00:00:00"), 0, 0, 0));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0).toStdString(), "2009-12-31T00:00:00 0 0 0");
    EXPECT_EQ(lines.at(1).toStdString(), "2010-01-01T00:00:00 2 2 2");
    EXPECT_EQ(lines.at(2).toStdString(), "not a time 1 2 3");
}

TEST_F(KernelFiles, SpkDataLinesNegateXAndYAndUseTheSpkPicture)
{
    int skipped = -1;
    const QStringList lines =
        spkDataLines("2010-01-01T00:00:00 1.5 -2 3\n\n  \n2010-01-01T00:00:01 1 2\nbad 1 2 3", &skipped);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).toStdString(), "2010 Jan 01 00:00:00 -1.5 2 3 0 0 0");
    EXPECT_EQ(skipped, 2);
}

TEST_F(KernelFiles, CkDataLinesHoldTheAttitudeQuaternion)
{
    // roll 180, pitch 0, yaw -90 is the identity rotation.
    const QStringList lines = ckDataLines("2010-01-01T00:00:00 180 0 -90\n2010-01-01T00:00:01 90 0 -90");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).toStdString(), "2010-01-01T00:00:00 1 0 0 0");
    // roll 90 folds to a 90 degree turn about x, negated: q = (cos45, -sin45, 0, 0)
    // in the toolkit's quaternion convention.
    SpiceDouble q[4];
    attitudeQuaternion(90, 0, -90, q);
    EXPECT_NEAR(q[0], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(std::fabs(q[1]), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(q[2], 0, 1e-12);
    EXPECT_NEAR(q[3], 0, 1e-12);
    EXPECT_FALSE(lines.at(1).contains("  "));
    EXPECT_FALSE(lines.at(1).startsWith(' ') || lines.at(1).endsWith(' '));
}

TEST_F(KernelFiles, UtilityCommandsKeepPathsWholeAndReadTheirProgramFromSettings)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    EXPECT_EQ(mkspkProgram().toStdString(), "/usr/local/bin/mkspk");
    EXPECT_EQ(msopckProgram().toStdString(), "/usr/local/bin/msopck");

    const UtilityCommand spk = mkspkCommand("./SPKsetFile.txt", "./run1.txt");
    EXPECT_EQ(spk.display().toStdString(), "/usr/local/bin/mkspk -setup ./SPKsetFile.txt ./run1.txt");
    const UtilityCommand ck = msopckCommand("./CKsetFile.txt", "./run 1.txt", "/tmp/my kernels/run 1.bc");
    EXPECT_EQ(ck.arguments, QStringList({"./CKsetFile.txt", "./run 1.txt", "/tmp/my kernels/run 1.bc"}));

    {
        QSettings settings("QUILLNOVA2", "QUILLNOVA2");
        settings.setValue("kerneltools/mkspk", "/opt/naif/mkspk");
    }
    EXPECT_EQ(mkspkCommand("a", "b").program.toStdString(), "/opt/naif/mkspk");
}

} // namespace
