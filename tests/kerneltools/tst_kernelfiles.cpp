#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <utime.h>

#include "kernelfiles.h"
#include "setupfilelock.h"
#include "../support/filesizelimit.h"
#include "spicetoolkit.h"

using namespace kernelfiles;

namespace {

using Quaternion = std::array<double, 4>;

// Quaternion product in the toolkit's convention, where the product of two
// quaternions belongs to the product of their matrices.
Quaternion product(const Quaternion& a, const Quaternion& b)
{
    return {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
            a[0] * b[1] + b[0] * a[1] + a[2] * b[3] - a[3] * b[2],
            a[0] * b[2] + b[0] * a[2] + a[3] * b[1] - a[1] * b[3],
            a[0] * b[3] + b[0] * a[3] + a[1] * b[2] - a[2] * b[1]};
}

// The quaternion of the frame rotation by `degrees` about axis 1, 2 or 3
// (the matrix rotate_c makes): half the angle, the axis part negated.
Quaternion axisTurn(double degrees, int axis)
{
    const double half = degrees * M_PI / 360.0;
    Quaternion q = {std::cos(half), 0, 0, 0};
    q[axis] = -std::sin(half);
    return q;
}

Quaternion conjugate(const Quaternion& q) { return {q[0], -q[1], -q[2], -q[3]}; }

// The four numbers after the epoch of a quaternion line, scalar made positive
// (q and -q are one rotation).
Quaternion quaternionOf(const QString& line)
{
    const QStringList f = line.split(' ');
    Quaternion q = {f.value(1).toDouble(), f.value(2).toDouble(), f.value(3).toDouble(), f.value(4).toDouble()};
    if (q[0] < 0)
        q = {-q[0], -q[1], -q[2], -q[3]};
    return q;
}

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

// HAYABUSA about ITOKAWA, with a quote in a path.
SpkSetup hayabusaSetup()
{
    SpkSetup s;
    s.objectID = -130;
    s.scName = "HAYABUSA";
    s.centerID = 2025143;
    s.targetName = "ITOKAWA";
    s.fkFile = "/k/fk/it's.tf";
    s.frameName = "HAYABUSA_HP";
    s.lskFile = "/k/naif0012.tls";
    s.inputDataFileName = "./run1.txt";
    s.outputSPKFileName = "/tmp/x/run1.bsp";
    return s;
}

TEST_F(KernelFiles, SpkSetupTextHasTwentyLinesAndEndsWithTwoLineFeeds)
{
    const SpkSetup s = hayabusaSetup();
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
        "FRAME_DEF_FILE    = '/k/fk/it''s.tf'",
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

TEST_F(KernelFiles, SetupFilesReadBackThroughTheToolkitParserWithQuotesInPaths)
{
    // The utilities read the setup files as text kernels; each path must come
    // back whole, a quote in it included.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SpkSetup spk;
    spk.objectID = -130;
    spk.scName = "HAYABUSA";
    spk.lskFile = "/k/o'brien/naif0012.tls";
    spk.fkFile = "/k/''twice''.tf";
    spk.outputSPKFileName = "/tmp/it's.bsp";
    CkSetup ck;
    ck.sclkFile = "/k/it's.tsc";
    ck.instrumentID = -130102;
    const QString spkFile = dir.filePath("spk.txt");
    const QString ckFile = dir.filePath("ck.txt");
    ASSERT_TRUE(writeTextFile(spkFile, setupText(spkSetupLines(spk))));
    ASSERT_TRUE(writeTextFile(ckFile, setupText(ckSetupLines(ck))));

    auto text = [](const char* key) {
        SpiceInt n = 0;
        SpiceBoolean found = SPICEFALSE;
        SpiceChar value[200] = {};
        gcpool_c(key, 0, 1, sizeof value, &n, value, &found);
        return found ? std::string(value) : std::string("<not found>");
    };
    ldpool_c(spkFile.toUtf8().constData());
    ldpool_c(ckFile.toUtf8().constData());
    EXPECT_EQ(text("LEAPSECONDS_FILE"), "/k/o'brien/naif0012.tls");
    EXPECT_EQ(text("FRAME_DEF_FILE"), "/k/''twice''.tf");
    EXPECT_EQ(text("OUTPUT_SPK_FILE"), "/tmp/it's.bsp");
    EXPECT_EQ(text("OBJECT_NAME"), "HAYABUSA");
    EXPECT_EQ(text("SCLK_FILE_NAME"), "/k/it's.tsc");
    SpiceInt n = 0;
    SpiceInt id = 0;
    SpiceBoolean found = SPICEFALSE;
    gipool_c("INSTRUMENT_ID", 0, 1, &n, &id, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(id, -130102);
}

// A string value as the utilities read it from the kernel pool: the pieces
// gcpool_c gives, each ending with '+' continued by the next without it.
// Nothing when the key is missing, holds more than one value, or a piece
// reached the 80 bytes past which the pool cuts a string.
std::optional<std::string> poolValue(const char* key)
{
    constexpr int room = 200;
    constexpr int length = 84;
    std::vector<char> buffer(room * length, '\0');
    SpiceInt n = 0;
    SpiceBoolean found = SPICEFALSE;
    gcpool_c(key, 0, room, length, &n, buffer.data(), &found);
    if (!found)
        return std::nullopt;
    std::string value;
    for (int i = 0; i < n; ++i) {
        const std::string piece(buffer.data() + i * length);
        if (piece.size() >= 80)
            return std::nullopt;
        if (piece.empty() || piece.back() != '+')
            return i + 1 == n ? std::optional<std::string>(value + piece) : std::nullopt;
        value += piece.substr(0, piece.size() - 1);
    }
    return value;
}

// 54 characters, 32 of them Japanese: 118 bytes.
QString japanesePath()
{
    return QString::fromUtf8("/data/小惑星探査機はやぶさ観測記録イトカワ軌道姿勢資料集成版第二次改訂/orbit_20051.bsp");
}

// Fewer than 80 characters, and byte 80 a blank.
QString blankAtByte80()
{
    return "/tmp/" + QString::fromUtf8("デ").repeated(24) + "ab x.bsp";
}

// U+20BB7, one character of four UTF-8 bytes (a surrogate pair in a QString).
QString fourByte()
{
    return QString::fromUtf8("\xf0\xa0\xae\xb7");
}

struct ValueCase
{
    const char* name;
    QString value;
    // What the refusal says after "KEY = '"; nullptr when the value must
    // come back whole.
    const char* refusedAs;
};

TEST_F(KernelFiles, EveryValueComesBackFromTheToolkitAsWrittenOrIsRefusedByName)
{
    ASSERT_EQ(japanesePath().size(), 54);
    ASSERT_EQ(japanesePath().toUtf8().size(), 118);
    ASSERT_LT(blankAtByte80().size(), 80);
    ASSERT_EQ(blankAtByte80().toUtf8().at(79), ' ');
    ASSERT_EQ(fourByte().size(), 2);
    ASSERT_EQ(fourByte().toUtf8().size(), 4);
    const QString fiveThousand = QString("kernels/").repeated(625);
    ASSERT_EQ(fiveThousand.toUtf8().size(), 5000);
    const ValueCase cases[] = {
        {"trailing blank", "/data/kernels/run ", nullptr},
        {"trailing blanks across pieces", "/data/" + QString("x").repeated(75) + QString(" ").repeated(9), nullptr},
        {"leading blank", " run.bsp", nullptr},
        {"blanks only", "   ", nullptr},
        {"trailing plus", "/data/run+", nullptr},
        {"plus signs at the ends of pieces", QString("a+").repeated(70) + "++", nullptr},
        {"quotes", "/data/o'brien's/''run''.bsp", nullptr},
        {"begintext", "/data/\\begintext/run.bsp", nullptr},
        {"begintext opening a piece", "/" + QString("a").repeated(77) + "\\begintext", nullptr},
        {"non-ASCII value with a blank at byte 80", blankAtByte80(), nullptr},
        {"long Japanese path", japanesePath(), nullptr},
        {"Japanese letters and quotes, 400 bytes", QString::fromUtf8("デ'").repeated(100), nullptr},
        {"5,000 bytes", fiveThousand, nullptr},
        // Each quote is doubled in the file: counted once, a piece's line
        // would run past the 132 bytes the toolkit reads of a line.
        {"quotes only, 200", QString("'").repeated(200), nullptr},
        // A four-byte character where a piece of 78 bytes ends, and a run
        // of them: each goes whole into one piece.
        {"four-byte character across a piece's end", "/" + QString("a").repeated(76) + fourByte() + "b.bsp", nullptr},
        {"four-byte characters, 160 bytes", fourByte().repeated(40), nullptr},
        {"tab", "/data/a\tb.bsp", "/data/a\\tb.bsp' holds a tab"},
        {"line break", "/data/run\n\\begintext\nX = 'y'", "/data/run\\n\\begintext\\nX = 'y'' holds a line break"},
        {"carriage return", "/data/run\r.bsp", "/data/run\\r.bsp' holds a line break"},
        {"control character", QString("/data/run") + QChar(1) + ".bsp", "/data/run\\x01.bsp' holds a control"},
        {"broken character", QString("/data/run") + QChar(0xd800) + ".bsp", "/data/run\\ud800.bsp' holds a broken character"},
    };

    // Every key a window's setup file holds a string in, with a plain value.
    struct Field
    {
        const char* key;
        bool ck;
        QString plain;
        std::function<void(SpkSetup&, CkSetup&, const QString&)> set;
    };
    const Field fields[] = {
        {"OBJECT_NAME", false, "HAYABUSA", [](SpkSetup& s, CkSetup&, const QString& v) { s.scName = v; }},
        {"CENTER_NAME", false, "ITOKAWA", [](SpkSetup& s, CkSetup&, const QString& v) { s.targetName = v; }},
        {"FRAME_DEF_FILE", false, "/k/hp.tf", [](SpkSetup& s, CkSetup&, const QString& v) { s.fkFile = v; }},
        {"REF_FRAME_NAME", false, "HAYABUSA_HP", [](SpkSetup& s, CkSetup&, const QString& v) { s.frameName = v; }},
        {"LEAPSECONDS_FILE", false, "/k/naif0012.tls", [](SpkSetup& s, CkSetup&, const QString& v) { s.lskFile = v; }},
        {"INPUT_DATA_FILE", false, "./run1.txt",
         [](SpkSetup& s, CkSetup&, const QString& v) { s.inputDataFileName = v; }},
        {"OUTPUT_SPK_FILE", false, "/k/run1.bsp",
         [](SpkSetup& s, CkSetup&, const QString& v) { s.outputSPKFileName = v; }},
        {"LSK_FILE_NAME", true, "/k/naif0012.tls", [](SpkSetup&, CkSetup& c, const QString& v) { c.lskFile = v; }},
        {"SCLK_FILE_NAME", true, "/k/hayabusa.tsc", [](SpkSetup&, CkSetup& c, const QString& v) { c.sclkFile = v; }},
        {"FRAMES_FILE_NAME", true, "/k/hp.tf", [](SpkSetup&, CkSetup& c, const QString& v) { c.fkFile = v; }},
        {"REFERENCE_FRAME_NAME", true, "HAYABUSA_HP",
         [](SpkSetup&, CkSetup& c, const QString& v) { c.frameName = v; }},
    };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const ValueCase& c : cases) {
        for (const Field& field : fields) {
            SCOPED_TRACE(std::string(c.name) + ", " + field.key);
            SpkSetup spk;
            spk.objectID = -130;
            spk.centerID = 2025143;
            CkSetup ck;
            ck.instrumentID = -130102;
            for (const Field& other : fields)
                other.set(spk, ck, other.key == field.key ? c.value : other.plain);
            const QString file = dir.filePath(QString("%1.txt").arg(field.key));
            QFile::remove(file);
            QString error;
            const bool written =
                writeSetupFile(file, setupText(field.ck ? ckSetupLines(ck) : spkSetupLines(spk)), &error);
            if (c.refusedAs) {
                EXPECT_FALSE(written);
                EXPECT_FALSE(QFile::exists(file));
                EXPECT_TRUE(error.contains(QString("%1 = '").arg(field.key) + c.refusedAs)) << error.toStdString();
                continue;
            }
            ASSERT_TRUE(written) << error.toStdString();
            clpool_c();
            ldpool_c(file.toUtf8().constData());
            // The value, and the keys around it unchanged: none is hidden.
            for (const Field& other : fields) {
                if (other.ck != field.ck)
                    continue;
                const QString expected = other.key == field.key ? c.value : other.plain;
                EXPECT_EQ(poolValue(other.key), std::optional<std::string>(expected.toStdString())) << other.key;
            }
            SpiceInt n = 0;
            SpiceInt id = 0;
            SpiceBoolean found = SPICEFALSE;
            gipool_c(field.ck ? "INSTRUMENT_ID" : "CENTER_ID", 0, 1, &n, &id, &found);
            EXPECT_TRUE(found);
            EXPECT_EQ(id, field.ck ? -130102 : 2025143);
        }
    }
    clpool_c();
    furnsh_c(QUILL_SHARED_DATA "/generic/naif0012.tls");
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

TEST_F(KernelFiles, MergeKeysAnEpochWithAFractionByTheSecondItShows)
{
    // The main window may send an epoch between whole seconds; its line shows
    // the second and must replace the listed line of that second.
    const SpiceDouble second = et("2010-01-01T12:00:05");
    QString text = mergeEpochLine(QString(), second, editorLine(second, 1, 1, 1)).join('\n');
    const QStringList lines = mergeEpochLine(text, second + 0.25, editorLine(second + 0.25, 2, 2, 2));
    EXPECT_EQ(lines, QStringList({"2010-01-01T12:00:05 2 2 2"}));
}

TEST_F(KernelFiles, SpkDataLinesNegateXAndYAndUseTheSpkPicture)
{
    QStringList refused;
    const QStringList lines =
        spkDataLines("2010-01-01T00:00:00 1.5 -2 3\n\n  \n2010-01-01T00:00:01\t 4  5\t\t-6.25 \n", &refused);
    EXPECT_EQ(lines, QStringList({"2010 Jan 01 00:00:00 -1.5 2 3 0 0 0", "2010 Jan 01 00:00:01 -4 -5 -6.25 0 0 0"}));
    EXPECT_TRUE(refused.isEmpty()) << qPrintable(refused.join('\n'));
}

// Whether our mkspk makes a kernel of a data text, with a setup file as the
// window writes it (the Moon about the Earth in J2000).
bool mkspkTakes(const QString& data, QString* output)
{
    QTemporaryDir dir;
    SpkSetup setup;
    setup.objectID = 301;
    setup.scName = "MOON";
    setup.centerID = 399;
    setup.targetName = "EARTH";
    setup.fkFile = QUILL_SHARED_DATA "/hayabusa/fk/hayabusa_hp.tf";
    setup.frameName = "J2000";
    setup.lskFile = QUILL_SHARED_DATA "/generic/naif0012.tls";
    setup.inputDataFileName = dir.filePath("data.txt");
    setup.outputSPKFileName = dir.filePath("made.bsp");
    QString error;
    if (!writeSetupFile(dir.filePath("setup.txt"), setupText(spkSetupLines(setup)), &error)
        || !writeTextFile(setup.inputDataFileName, data, &error)) {
        *output = error;
        return false;
    }
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QUILL_MKSPK, {"-setup", dir.filePath("setup.txt"), setup.inputDataFileName});
    if (!run.waitForFinished(60000))
        return false;
    *output = QString::fromUtf8(run.readAll());
    return run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 && QFile::exists(setup.outputSPKFileName);
}

// The editor refuses exactly the lines mkspk would refuse, on the values as
// written: epochs to the microsecond, and states too large for its degree-2
// interpolation. mkspk itself, given each line as the editor writes it
// alone, is the judge.
TEST_F(KernelFiles, SpkLinesAreRefusedAsMkspkRefusesTheirWrittenValues)
{
    // Three records 1 s apart span D = 2 s at a spacing d = 1 s; records
    // 0.5 s apart span D = 1 s at d = 0.5 s.
    const struct
    {
        const char* name;
        const char* text;
        int kept;
        const char* refused; // the start of the one refusal, or nullptr
    } cases[] = {
        {"a time within the rounding of the one before",
         "2010-01-01T00:00:00 1 2 3\n2010-01-01T00:00:00.0000004 1 2 3\n2010-01-01T00:00:05 1 2 3", 2,
         "line 2: 2010-01-01T00:00:00.0000004 1 2 3 (the time repeats"},
        {"two typed times rounded to one microsecond",
         "2010-01-01T00:00:00.0000006 1 2 3\n2010-01-01T00:00:00.0000014 1 2 3\n2010-01-01T00:00:05 1 2 3", 2,
         "line 2: 2010-01-01T00:00:00.0000014 1 2 3 (the time repeats"},
        {"times a microsecond apart",
         "2010-01-01T00:00:00 1 2 3\n2010-01-01T00:00:00.000001 1 2 3\n2010-01-01T00:00:05 1 2 3", 3, nullptr},
        {"large states 1 s apart",
         "2010-01-01T00:00:00 5.6e306 0 0\n2010-01-01T00:00:01 0 -5.6e306 0\n2010-01-01T00:00:02 0 0 5.6e306", 3,
         nullptr},
        {"a larger state 1 s apart",
         "2010-01-01T00:00:00 1 2 3\n2010-01-01T00:00:01 0 0 -5.7e306\n2010-01-01T00:00:02 1 2 3", 2,
         "line 2: 2010-01-01T00:00:01 0 0 -5.7e306 (a state of 5.7e+306 km is too large"},
        {"that state 0.5 s apart",
         "2010-01-01T00:00:00 1 2 3\n2010-01-01T00:00:00.5 0 0 -5.7e306\n2010-01-01T00:00:01 1 2 3", 3, nullptr},
        {"a larger state 0.5 s apart",
         "2010-01-01T00:00:00 1 2 3\n2010-01-01T00:00:00.5 0 0 -1.13e307\n2010-01-01T00:00:01 1 2 3", 2,
         "line 2: 2010-01-01T00:00:00.5 0 0 -1.13e307 (a state of 1.13e+307 km is too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList refused;
        EXPECT_EQ(spkDataLines(c.text, &refused).size(), c.kept);
        // Each line as the editor writes it, with nothing left out.
        QStringList written;
        for (const QString& line : QString(c.text).split('\n'))
            written << spkDataLines(line);
        ASSERT_EQ(written.size(), 3);
        QString said;
        const bool taken = mkspkTakes(dataText(written), &said);
        if (!c.refused) {
            EXPECT_TRUE(refused.isEmpty()) << qPrintable(refused.join('\n'));
            EXPECT_TRUE(taken) << qPrintable(said);
            continue;
        }
        ASSERT_EQ(refused.size(), 1);
        EXPECT_TRUE(refused.first().startsWith(c.refused)) << qPrintable(refused.first());
        EXPECT_FALSE(taken) << qPrintable(said);
        EXPECT_TRUE(said.contains("line 2 of")) << qPrintable(said);
    }
}

TEST_F(KernelFiles, LinesThatAreNoDataAreRefusedAndNamed)
{
    // Each bad line among two good ones: it is named with its line number and
    // the good ones still convert.
    const char* bad[] = {
        "2010-01-01T00:00:05 1 2",         // a value missing
        "2010-01-01T00:00:05 1 2 3 4",     // one too many
        "2010-01-01T00:00:05 1 x 3",       // no number
        "2010-01-01T00:00:05 nan 0 0",     // the conversion takes these
        "2010-01-01T00:00:05 0 inf 0",
        "2010-01-01T00:00:05 0 0 -inf",
        "yesterday 1 2 3",                 // no time
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        const QString text = QString("2010-01-01T00:00:00 1 2 3\n\n%1\n2010-01-01T00:00:10 4 5 6").arg(line);
        QStringList refused;
        EXPECT_EQ(spkDataLines(text, &refused).size(), 2);
        EXPECT_EQ(refused, QStringList({QString("line 3: %1").arg(line)}));
        refused.clear();
        EXPECT_EQ(ckDataLines(text, &refused).size(), 2);
        EXPECT_EQ(refused, QStringList({QString("line 3: %1").arg(line)}));
    }
}

TEST_F(KernelFiles, NonFiniteAnglesOfTheFixtureAreRefused)
{
    QFile fixture(QUILL_SHARED_DATA "/../fixtures/ck-data-line-nan.txt");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(fixture.readAll());
    QStringList refused;
    EXPECT_TRUE(ckDataLines(text, &refused).isEmpty());
    EXPECT_EQ(refused, QStringList({"line 1: 2005-09-12T00:00:00 nan 0 0", "line 2: 2005-09-12T00:00:00 inf 0 0"}));
    EXPECT_TRUE(refusedLinesMessage(refused).contains("line 2: 2005-09-12T00:00:00 inf 0 0"));
}

TEST_F(KernelFiles, CkDataLinesHoldTheQuaternionOfTheCMatrix)
{
    // roll 180, pitch 0, yaw -90 is the identity rotation.
    QStringList lines = ckDataLines("2010-01-01T00:00:00 180 0 -90");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.at(0).toStdString(), "2010-01-01T00:00:00 1 0 0 0");

    // All three angles non-zero. The shown attitude comes from the
    // instrument-to-reference matrix R through m2eul(R, 1, 2, 3) = (a3, a2, a1)
    // with roll = 180 - (-a3) folded, pitch = -a2, yaw = -a1 - 90; so roll 135,
    // pitch 20, yaw -120 is R = [-45]_1 [-20]_2 [30]_3. A CK holds the
    // C-matrix, R transposed, whose quaternion is R's conjugate.
    lines = ckDataLines("2010-01-01T00:00:00 135 20 -120");
    ASSERT_EQ(lines.size(), 1);
    const Quaternion r = product(product(axisTurn(-45, 1), axisTurn(-20, 2)), axisTurn(30, 3));
    Quaternion expected = conjugate(r);
    if (expected[0] < 0)
        expected = {-expected[0], -expected[1], -expected[2], -expected[3]};
    const Quaternion q = quaternionOf(lines.at(0));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(q[i], expected[i], 5e-6) << "component " << i << " of " << lines.at(0).toStdString();
    // Every component is far from zero, so a swapped or negated one shows.
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(std::fabs(expected[i]), 0.1) << i;
    EXPECT_FALSE(lines.at(0).contains("  "));
    EXPECT_FALSE(lines.at(0).startsWith(' ') || lines.at(0).endsWith(' '));
}

TEST_F(KernelFiles, EulerQuaternionLinesTakeTheAnglesAsTheyAre)
{
    // Angles about z, y and x in that order, no offsets and no signs changed:
    // [30]_3 [20]_2 [10]_1.
    QStringList refused;
    const QStringList lines = eulerQuaternionLines("2010-01-01T00:00:00 30 20 10\n\n2010-01-01T00:00:01 0 0 0\nbad",
                                                   &refused);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(refused, QStringList({"line 4: bad"}));
    const Quaternion expected = product(product(axisTurn(30, 3), axisTurn(20, 2)), axisTurn(10, 1));
    const Quaternion q = quaternionOf(lines.at(0));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(q[i], expected[i], 5e-6) << "component " << i;
    EXPECT_EQ(lines.at(1).toStdString(), "2010-01-01T00:00:01 1 0 0 0");
}

TEST_F(KernelFiles, TheFramesKernelNamedIsTheOneThatDefinesTheFrame)
{
    const QString hp = QUILL_SHARED_DATA "/hayabusa/fk/hayabusa_hp.tf";
    const QString itokawa = QUILL_SHARED_DATA "/hayabusa/fk/itokawa_fixed.tf";
    // A frames kernel that quotes the assignment in its comments only.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString quoting = dir.filePath("quoting.tf");
    ASSERT_TRUE(writeTextFile(quoting, "KPL/FK\n\\begintext\n   FRAME_HAYABUSA_HP = -130900\n\\begindata\n"
                                       "   FRAME_OTHER = -1\n\\begintext\n"));

    EXPECT_EQ(frameKernelFor({hp, itokawa}, "HAYABUSA_HP"), hp);
    EXPECT_EQ(frameKernelFor({itokawa, hp}, "HAYABUSA_HP"), hp);
    EXPECT_EQ(frameKernelFor({hp, itokawa}, "ITOKAWA_FIXED"), itokawa);
    EXPECT_EQ(frameKernelFor({hp, quoting}, "HAYABUSA_HP"), hp);
    EXPECT_EQ(frameKernelFor({quoting, itokawa}, "OTHER"), quoting);
    // No kernel defines it (a built-in frame): the last one received, as before.
    EXPECT_EQ(frameKernelFor({hp, itokawa}, "J2000"), itokawa);
    EXPECT_EQ(frameKernelFor({}, "J2000"), QString());
}

TEST_F(KernelFiles, TheFramesKernelNamedIsTheLastLoadedThatDefinesTheFrame)
{
    // As in the kernel pool, where a later assignment replaces an earlier
    // one, the last kernel received that defines the frame is the one whose
    // definition counts; "+=" defines the frame as well in a kernel read alone.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto kernel = [&](const char* name, const char* data) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeTextFile(path, QString("KPL/FK\n\\begindata\n%1\n\\begintext\n").arg(data)));
        return path;
    };
    const QString first = kernel("first.tf", "FRAME_PROBE_FRAME = -77900\nFRAME_-77900_NAME = 'PROBE_FRAME'");
    const QString second = kernel("second.tf", "FRAME_PROBE_FRAME = -77901\nFRAME_-77901_NAME = 'PROBE_FRAME'");
    const QString appended = kernel("appended.tf", "FRAME_PROBE_FRAME += -77902");
    const QString other = kernel("other.tf", "FRAME_OTHER_FRAME = -77903");

    const struct
    {
        QStringList received;
        QString named;
    } cases[] = {
        {{first, second, other}, second},
        {{second, first, other}, first},
        {{first, other, second}, second},
        {{appended, other}, appended},
        {{first, appended, other}, appended},
        {{appended, first, other}, first},
    };
    for (const auto& c : cases) {
        QStringList names;
        for (const QString& path : c.received)
            names << QFileInfo(path).fileName();
        SCOPED_TRACE(names.join(", ").toStdString());
        EXPECT_EQ(frameKernelFor(c.received, "PROBE_FRAME").toStdString(), c.named.toStdString());
    }
}

TEST_F(KernelFiles, KernelTypesAndFileClashes)
{
    EXPECT_EQ(kernelFileType(QUILL_SHARED_DATA "/generic/naif0012.tls").toStdString(), "LSK");
    EXPECT_EQ(kernelFileType(QUILL_SHARED_DATA "/hayabusa/sclk/hayabusa.tsc").toStdString(), "SCLK");
    EXPECT_EQ(kernelFileType(QUILL_SHARED_DATA "/hayabusa/fk/hayabusa_hp.tf").toStdString(), "FK");
    EXPECT_EQ(kernelFileType(QUILL_SHARED_DATA "/generic/de405s.bsp").toStdString(), "SPK");
    EXPECT_EQ(kernelFileType(QUILL_SHARED_DATA "/no/such/kernel.bsp").toStdString(), "missing");

    // A kernel named after the setup file gives a data file that would overwrite it.
    EXPECT_FALSE(fileClash("/tmp/x/SPKsetFile.bsp", spkDataFileName("/tmp/x/SPKsetFile.bsp"), "./SPKsetFile.txt")
                     .isEmpty());
    EXPECT_FALSE(fileClash("/tmp/CKsetFile.bc", ckDataFileName("/tmp/CKsetFile.bc"), "./CKsetFile.txt").isEmpty());
    EXPECT_FALSE(fileClash("./CKsetFile.txt", ckDataFileName("./CKsetFile.txt"), "./CKsetFile.txt").isEmpty());
    EXPECT_TRUE(fileClash("/tmp/x/run1.bsp", spkDataFileName("/tmp/x/run1.bsp"), "./SPKsetFile.txt").isEmpty());

    // The programs never replace a kernel: an existing one is named as kept.
    const QString existing = QUILL_SHARED_DATA "/generic/de405s.bsp";
    const QString clash = fileClash(existing, spkDataFileName(existing), "./SPKsetFile.txt");
    EXPECT_TRUE(clash.contains(existing) && clash.contains("exists already") && clash.contains("kept"))
        << clash.toStdString();
}

// A disk that fills while a setup or data file is written: the old file stays
// as it was, no other file is left, and the message names the file and why.
TEST_F(KernelFiles, AWriteThatFailsPartWayKeepsTheOldFileAndNamesTheCause)
{
    const QString setup = setupText(spkSetupLines(hayabusaSetup()));
    ASSERT_GT(setup.size(), 400);
    const QString data = QString("2010 Jan 01 00:00:00 -1 -2 3 0 0 0\n").repeated(3000);
    const struct
    {
        const char* name;
        rlim_t limit;
        std::function<bool(const QString&, QString*)> write;
    } cases[] = {
        {"SPKsetFile.txt", 200,
         [&](const QString& path, QString* error) { return writeSetupFile(path, setup, error); }},
        {"run1.txt", 16 * 1024, [&](const QString& path, QString* error) { return writeTextFile(path, data, error); }},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray kept = "the file as it was before\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        filesizelimit::expectOldFileKept(path, kept, c.limit, [&](QString* error) { return c.write(path, error); });
        // Without the limit the same write goes through.
        QString error;
        EXPECT_TRUE(c.write(path, &error)) << error.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"SPKsetFile.txt", "run1.txt"}));
}

TEST_F(KernelFiles, UtilityCommandsKeepPathsWholeAndReadTheirProgramFromSettings)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    int argc = 1;
    char name[] = "/opt/quill/bin/tst_kernelfiles";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QString beside = QCoreApplication::applicationDirPath();

    // Without a setting: the standard folder's program when it is there, else
    // ours beside the application.
    const QString standard = dir.filePath("standard");
    QDir().mkpath(standard);
    EXPECT_EQ(defaultUtilityPath(standard, "mkspk").toStdString(), (beside + "/mkspk").toStdString());
    QFile tool(standard + "/mkspk");
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.close();
    // A file that cannot run is no program.
    EXPECT_EQ(defaultUtilityPath(standard, "mkspk").toStdString(), (beside + "/mkspk").toStdString());
    tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(defaultUtilityPath(standard, "mkspk").toStdString(), (standard + "/mkspk").toStdString());
    EXPECT_EQ(mkspkProgram().toStdString(), defaultUtilityPath("/usr/local/bin", "mkspk").toStdString());
    EXPECT_EQ(msopckProgram().toStdString(), defaultUtilityPath("/usr/local/bin", "msopck").toStdString());

    const UtilityCommand spk = mkspkCommand("./SPKsetFile.txt", "./run1.txt");
    EXPECT_EQ(spk.arguments, QStringList({"-setup", "./SPKsetFile.txt", "./run1.txt"}));
    const UtilityCommand ck = msopckCommand("./CKsetFile.txt", "./run 1.txt", "/tmp/my kernels/run 1.bc");
    EXPECT_EQ(ck.arguments, QStringList({"./CKsetFile.txt", "./run 1.txt", "/tmp/my kernels/run 1.bc"}));

    {
        QSettings settings("QUILLNOVA2", "QUILLNOVA2");
        settings.setValue("kerneltools/mkspk", "/opt/naif/mkspk");
    }
    EXPECT_EQ(mkspkCommand("a", "b").program.toStdString(), "/opt/naif/mkspk");
}

} // namespace

// Creates that meet one leftover lock at the same moment, each removing it
// to take its place: the lock goes to one of them alone. A removal that came
// after another's new lock was made would let two runs write one setup file.
TEST(SetupFileLockLeftover, CreatesMeetingOneLeftoverLockLetOneHolderIn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString setup = dir.filePath("CKsetFile.txt");
    const QByteArray lockFile = QFile::encodeName(setup + ".lock");
    constexpr int creates = 8;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QFile leftover(setup + ".lock");
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly | QIODevice::Truncate));
        leftover.close();
        const time_t twoDaysAgo = time(nullptr) - 2 * 24 * 3600;
        const utimbuf times{twoDaysAgo, twoDaysAgo};
        ASSERT_EQ(::utime(lockFile.constData(), &times), 0);

        std::vector<std::unique_ptr<SetupFileLock>> locks;
        for (int i = 0; i < creates; ++i)
            locks.push_back(std::make_unique<SetupFileLock>(setup));
        std::atomic<int> ready{0};
        std::atomic<int> holders{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < creates; ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready < creates)
                    std::this_thread::yield();
                QString error;
                if (locks[i]->acquire(&error))
                    ++holders;
            });
        for (std::thread& t : threads)
            t.join();
        // All still hold what they took.
        EXPECT_EQ(holders.load(), 1);
        for (auto& lock : locks)
            lock->release();
        ASSERT_FALSE(QFile::exists(setup + ".lock"));
    }
}
