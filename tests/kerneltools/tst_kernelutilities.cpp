// The project's mkspk and msopck, run as the kernel tools run them: as
// processes on setup and data files written the way the windows write them,
// with the kernels they make read back through the toolkit.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include "../support/failingsync.h"
#include "../support/filesizelimit.h"
#include "../support/hayabusadata.h"
#include "kernelfiles.h"
#include "spiceerrorprobe.h"
#include "spicetoolkit.h"
#include "utilitysupport.h"

using namespace kernelfiles;

namespace {

const QString lsk = QString::fromStdString(hayabusa::dataPath(hayabusa::lsk));
const QString sclk = QString::fromStdString(hayabusa::dataPath(hayabusa::sclk));
const QString hpFk = QString::fromStdString(hayabusa::dataPath(hayabusa::hpFk));

// A path as a text kernel's string value continued with '+': short pieces,
// one a line, so that no value or line outgrows what the toolkit reads
// however long the path is; each apostrophe written twice.
QString continuedValue(const QString& path)
{
    constexpr int piece = 20;
    QStringList pieces;
    for (int i = 0; i < path.size(); i += piece)
        pieces << "'" + path.mid(i, piece).replace("'", "''") + (i + piece < path.size() ? "+'" : "'");
    return "( " + pieces.join("\n    ") + " )";
}

struct ProgramRun
{
    int exitCode = -1;
    QString output;
};

// A process whose writes fail part-way as on a disk that fills: files may not
// grow past `limit` bytes, and SIGXFSZ is ignored, so a write past it returns
// EFBIG to the program rather than ending it.
// With `shellSignal`, SIGXFSZ keeps its default action, as under an ordinary
// shell's ulimit -f, where it would end a program that does not ignore it.
class SizeLimitedProcess : public QProcess
{
public:
    explicit SizeLimitedProcess(rlim_t limit, bool shellSignal = false)
        : m_limit(limit), m_shellSignal(shellSignal)
    {
    }

protected:
    void setupChildProcess() override
    {
        if (m_limit != RLIM_INFINITY)
            filesizelimit::limitFileSize(m_limit);
        if (m_shellSignal)
            signal(SIGXFSZ, SIG_DFL);
    }

private:
    rlim_t m_limit;
    bool m_shellSignal;
};

ProgramRun runProgram(const QString& program, const QStringList& arguments, const QString& folder,
                      rlim_t sizeLimit = RLIM_INFINITY, bool shellSignal = false,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    SizeLimitedProcess process(sizeLimit, shellSignal);
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        run.output = "did not finish: " + process.errorString();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

// Files of one run in a fresh folder, as the windows leave them in theirs.
class UtilityRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // As in the application; checks open a probe to learn of failures.
        char action[] = "IGNORE";
        erract_c("SET", 0, action);
        furnsh_c(lsk.toUtf8().constData());
    }
    void TearDown() override { kclear_c(); }

    QString path(const QString& name) const { return m_dir.path() + "/" + name; }
    QString folder() const { return m_dir.path(); }

    void write(const QString& name, const QString& text)
    {
        QString error;
        ASSERT_TRUE(writeTextFile(path(name), text, &error)) << error.toStdString();
    }

    // Every file below the folder, hidden ones and those in subfolders too.
    QStringList allFiles() const
    {
        QStringList files;
        QDirIterator it(folder(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(folder()).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    // The names in the folder: what a run left behind.
    QStringList entries() const
    {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    static SpiceDouble et(const char* utc)
    {
        SpiceDouble value = 0;
        str2et_c(utc, &value);
        return value;
    }

    // The setup file of the SPK window for HAYABUSA around ITOKAWA.
    SpkSetup spkSetup(const QString& frame = "HAYABUSA_HP") const
    {
        SpkSetup s;
        s.objectID = -130;
        s.scName = "HAYABUSA";
        s.centerID = 2025143;
        s.targetName = "ITOKAWA";
        s.fkFile = hpFk;
        s.frameName = frame;
        s.lskFile = lsk;
        s.inputDataFileName = spkDataFileName(path("run1.bsp"));
        s.outputSPKFileName = path("run1.bsp");
        return s;
    }

    ProgramRun mkspk(const QStringList& arguments) { return runProgram(QUILL_MKSPK, arguments, folder()); }
    ProgramRun msopck(const QStringList& arguments) { return runProgram(QUILL_MSOPCK, arguments, folder()); }

    // The window's mkspk run: its own setup-file and data-file names.
    ProgramRun windowMkspk() { return mkspk(mkspkCommand("./SPKsetFile.txt", "./run1.txt").arguments); }
    ProgramRun windowMsopck(const QString& kernel = "att.bc")
    {
        return msopck(msopckCommand("./CKsetFile.txt", ckDataFileName(path(kernel)), path(kernel)).arguments);
    }

    // The window's setup and data files of the long run; the epochs as the
    // data files give them.
    void writeLongRunInputs(std::vector<SpiceDouble>* spkEpochs, std::vector<SpiceDouble>* ckEpochs);
    // Three states and two attitudes, and the CK setup file, for runs whose
    // kernels are not read back.
    void writeShortRunInputs();

    QTemporaryDir m_dir;
};

// A smooth path: each coordinate a quadratic in minutes after the first epoch,
// which a degree-2 Lagrange segment gives back exactly between its states too.
void quadraticPosition(double minutes, double p[3])
{
    p[0] = 1.5 + 0.25 * minutes + 0.125 * minutes * minutes;
    p[1] = -2.0 + 0.5 * minutes - 0.0625 * minutes * minutes;
    p[2] = 0.75 - 1.25 * minutes + 0.25 * minutes * minutes;
}

TEST_F(UtilityRun, MkspkGivesBackTheWindowsPositionsAtAndBetweenTheEpochs)
{
    const double minutes[] = {0, 1, 3, 4, 7};
    QString editor;
    for (double m : minutes) {
        const SpiceDouble t = et("2005-10-13T01:00:00") + 60.0 * m;
        double p[3];
        quadraticPosition(m, p);
        // The editor holds the view's convention: x and y negated.
        editor += editorLine(t, -p[0], -p[1], p[2]) + "\n";
    }
    write("SPKsetFile.txt", setupText(spkSetupLines(spkSetup())));
    write("run1.txt", dataText(spkDataLines(editor)));

    const ProgramRun run = windowMkspk();
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(path("run1.bsp"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("5 states")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("HAYABUSA_HP")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("2005-10-13T01:00:00.000 UTC to 2005-10-13T01:07:00.000 UTC"))
        << run.output.toStdString();

    furnsh_c(path("run1.bsp").toUtf8().constData());
    furnsh_c(hpFk.toUtf8().constData());
    const double probes[] = {0, 1, 3, 4, 7, 0.5, 2.25, 3.5, 5.75, 6.9};
    for (double m : probes) {
        SpiceDouble position[3];
        SpiceDouble lt = 0;
        SpiceErrorProbe probe;
        spkpos_c("HAYABUSA", et("2005-10-13T01:00:00") + 60.0 * m, "HAYABUSA_HP", "NONE", "ITOKAWA", position, &lt);
        ASSERT_FALSE(probe.failed()) << m << " " << SpiceErrorProbe::shortMessage();
        double expected[3];
        quadraticPosition(m, expected);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(position[i], expected[i], 1e-9) << "minute " << m << ", axis " << i;
    }
    // Nothing outside the states' span.
    SpiceDouble position[3];
    SpiceDouble lt = 0;
    SpiceErrorProbe probe;
    spkpos_c("HAYABUSA", et("2005-10-13T00:59:59"), "HAYABUSA_HP", "NONE", "ITOKAWA", position, &lt);
    EXPECT_STREQ(SpiceErrorProbe::shortMessage(), "SPICE(SPKINSUFFDATA)");
    EXPECT_EQ(entries(), QStringList({"SPKsetFile.txt", "run1.bsp", "run1.txt"}));
}

TEST_F(UtilityRun, PathsLongerThanOneToolkitStringReachTheProgramWhole)
{
    // Kernels deep in a user's folders: every path the setup file names is
    // longer than the 80 characters the toolkit keeps of one string.
    const QString deep = folder() + "/" + QString("mission kernels of o'brien ").repeated(4).trimmed() + "/"
                         + QString("hayabusa").repeated(8);
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString deepLsk = deep + "/naif0012.tls";
    const QString deepFk = deep + "/hayabusa_hp.tf";
    ASSERT_TRUE(QFile::copy(lsk, deepLsk));
    ASSERT_TRUE(QFile::copy(hpFk, deepFk));
    SpkSetup setup = spkSetup();
    setup.lskFile = deepLsk;
    setup.fkFile = deepFk;
    setup.outputSPKFileName = deep + "/run1.bsp";
    ASSERT_GT(deepLsk.size(), 160);

    QString editor;
    for (int m = 0; m < 3; ++m)
        editor += editorLine(et("2005-10-13T01:00:00") + 60.0 * m, -1.0 - m, 2.0, 3.0) + "\n";
    write("SPKsetFile.txt", setupText(spkSetupLines(setup)));
    write("run1.txt", dataText(spkDataLines(editor)));

    const ProgramRun run = windowMkspk();
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString() << setupText(spkSetupLines(setup)).toStdString();
    ASSERT_TRUE(QFile::exists(deep + "/run1.bsp")) << run.output.toStdString();
    furnsh_c((deep + "/run1.bsp").toUtf8().constData());
    furnsh_c(hpFk.toUtf8().constData());
    SpiceDouble position[3];
    SpiceDouble lt = 0;
    SpiceErrorProbe probe;
    spkpos_c("HAYABUSA", et("2005-10-13T01:01:00"), "HAYABUSA_HP", "NONE", "ITOKAWA", position, &lt);
    ASSERT_FALSE(probe.failed()) << SpiceErrorProbe::shortMessage();
    EXPECT_NEAR(position[0], 2.0, 1e-9);
    EXPECT_NEAR(position[1], -2.0, 1e-9);
    EXPECT_NEAR(position[2], 3.0, 1e-9);
}

TEST_F(UtilityRun, MkspkKeepsNaifsMeaningOfLayoutUnitsAndTimeKeys)
{
    // Commas, a header line, two lines a record, metres, the epoch in TDB
    // through the wrapper, fields in an order of their own, a path continued
    // with '+', and the NAIF command form with the output on the command line.
    write("setup.txt", "\\begindata\n"
                       "INPUT_DATA_TYPE = 'STATES'\nOUTPUT_SPK_TYPE = 9\n"
                       "OBJECT_NAME = 'HAYABUSA'\nCENTER_NAME = 'ITOKAWA'\nREF_FRAME_NAME = 'J2000'\n"
                       "DATA_ORDER = 'X Y Z EPOCH SKIP VX VY VZ'\nDATA_DELIMITER = ','\nLINES_PER_RECORD = 2\n"
                       "IGNORE_FIRST_LINE = 1\nINPUT_DATA_UNITS = ('ANGLES=DEGREES' 'DISTANCES=m')\n"
                       "TIME_WRAPPER = '# TDB'\nLEAPSECONDS_FILE = "
                           + continuedValue(lsk) + "\nPOLYNOM_DEGREE = 1\nSEGMENT_ID = 'METRES'\n");
    write("states.csv", "x,y,z,time,flag,vx,vy,vz\n"
                        "1000, 2000, -3000, 2005 Oct 13 00:00:00, 7\n 10, 20, 30\n"
                        "\n"
                        "1600, 3200, -1200, 2005 Oct 13 00:01:00, 7\n 10, 20, 30\n");
    const ProgramRun run = mkspk({"-setup", "setup.txt", "-input", "states.csv", "-output", "naif.bsp"});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("2 states")) << run.output.toStdString();

    furnsh_c(path("naif.bsp").toUtf8().constData());
    // Halfway in TDB: the straight line between the two states, in km.
    SpiceDouble state[6];
    SpiceDouble lt = 0;
    SpiceErrorProbe probe;
    spkezr_c("HAYABUSA", 0.5 * (et("2005 Oct 13 00:00:00 TDB") + et("2005 Oct 13 00:01:00 TDB")), "J2000", "NONE",
             "ITOKAWA", state, &lt);
    ASSERT_FALSE(probe.failed()) << SpiceErrorProbe::shortMessage();
    const double expected[6] = {1.3, 2.6, -2.1, 0.01, 0.02, 0.03};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(state[i], expected[i], 1e-9) << i;
}

// The C-matrix a SPICE quaternion stands for, written out from its
// components: it takes a vector's reference-frame coordinates to the
// instrument frame (the matrix the toolkit's q2m_c gives).
void cmatrix(const double q[4], double m[3][3])
{
    const double a = q[0], b = q[1], c = q[2], d = q[3];
    const double rows[3][3] = {{a * a + b * b - c * c - d * d, 2 * (b * c - a * d), 2 * (b * d + a * c)},
                               {2 * (b * c + a * d), a * a - b * b + c * c - d * d, 2 * (c * d - a * b)},
                               {2 * (b * d - a * c), 2 * (c * d + a * b), a * a - b * b - c * c + d * d}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = rows[i][j];
}

// The C-matrix a CK gives `instrument` at a UTC time, in spacecraft -130's clock.
bool ckAttitude(SpiceInt instrument, const char* utc, const char* reference, SpiceDouble cmat[3][3])
{
    SpiceErrorProbe probe;
    SpiceDouble et = 0;
    str2et_c(utc, &et);
    SpiceDouble ticks = 0;
    sce2c_c(-130, et, &ticks);
    SpiceDouble clock = 0;
    SpiceBoolean found = SPICEFALSE;
    ckgp_c(instrument, ticks, 0.0, reference, cmat, &clock, &found);
    EXPECT_FALSE(probe.failed()) << SpiceErrorProbe::shortMessage();
    return !probe.failed() && found;
}

void expectNear(const double actual[3][3], const double expected[3][3], double tolerance)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << "element " << i << j;
}

QString ckSetup(SpiceInt instrument, const QString& frame)
{
    CkSetup s;
    s.lskFile = lsk;
    s.sclkFile = sclk;
    s.fkFile = hpFk;
    s.instrumentID = instrument;
    s.frameName = frame;
    return setupText(ckSetupLines(s));
}

QString quaternionLine(const char* utc, const double q[4])
{
    return QString("%1 %2 %3 %4 %5\n")
        .arg(utc)
        .arg(q[0], 0, 'g', 17)
        .arg(q[1], 0, 'g', 17)
        .arg(q[2], 0, 'g', 17)
        .arg(q[3], 0, 'g', 17);
}

TEST_F(UtilityRun, MsopckHoldsTheQuaternionsRotationFromTheReferenceToTheInstrument)
{
    // Unit quaternions with no zero component, far from one another.
    const double q0[4] = {0.5, -0.5, 0.5, 0.5};
    const double q1[4] = {0.73029674334022143, 0.18257418583505536, -0.36514837167011072, 0.54772255750516607};
    const double q2[4] = {-0.2, 0.4, 0.8, -0.4};
    write("CKsetFile.txt", ckSetup(-130000, "J2000"));
    // The setup's QUATERNION_NORM_ERROR (0.5) leaves out the record of norm 2.
    write("att.txt", quaternionLine("2005-10-13T00:00:00", q0) + "2005-10-13T00:00:20 2 0 0 0\n"
                         + quaternionLine("2005-10-13T00:00:40", q1)
                         + quaternionLine("2005-10-13T00:02:00", q2));

    const ProgramRun run = windowMsopck();
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(path("att.bc"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("3 from")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("1 record(s) whose quaternion norm differs from 1 by more than "
                                    "QUATERNION_NORM_ERROR, on line(s) 2"))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("-130000")) << run.output.toStdString();

    furnsh_c(sclk.toUtf8().constData());
    furnsh_c(hpFk.toUtf8().constData());
    furnsh_c(path("att.bc").toUtf8().constData());
    const std::pair<const char*, const double*> records[] = {
        {"2005-10-13T00:00:00", q0}, {"2005-10-13T00:00:40", q1}, {"2005-10-13T00:02:00", q2}};
    for (const auto& [utc, q] : records) {
        SCOPED_TRACE(utc);
        double expected[3][3];
        cmatrix(q, expected);
        SpiceDouble fromCk[3][3];
        ASSERT_TRUE(ckAttitude(-130000, utc, "J2000", fromCk));
        expectNear(fromCk, expected, 1e-12);
        // Through the frame system: the bus frame of the FK is this CK's frame.
        SpiceDouble fromFrames[3][3];
        pxform_c("J2000", "HAYABUSA_SC_BUS_PRIME", et(utc), fromFrames);
        expectNear(fromFrames, expected, 1e-9);
        SpiceDouble fromToolkit[3][3];
        q2m_c(q, fromToolkit);
        expectNear(fromToolkit, expected, 1e-12);
    }
}

TEST_F(UtilityRun, MsopckReadsTheWindowsAttitudeLinesForAnInstrument)
{
    // An AMICA attitude line as the CK window writes it (six digits a
    // component), in the frame the main window sends; the clock is the one of
    // spacecraft -130, the instrument id divided by 1000.
    const QString editor = "2005-10-13T00:00:00 30 -20 40\n2005-10-13T00:00:10 31 -21 42\n";
    write("CKsetFile.txt", ckSetup(-130102, "HAYABUSA_HP"));
    write("att.txt", dataText(ckDataLines(editor)));
    const ProgramRun run = windowMsopck();
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("-130102 (HAYABUSA_AMICA) relative to HAYABUSA_HP")) << run.output.toStdString();

    furnsh_c(sclk.toUtf8().constData());
    furnsh_c(hpFk.toUtf8().constData());
    furnsh_c(path("att.bc").toUtf8().constData());
    const std::pair<const char*, std::array<double, 3>> lines[] = {{"2005-10-13T00:00:00", {30, -20, 40}},
                                                                   {"2005-10-13T00:00:10", {31, -21, 42}}};
    for (const auto& [utc, angles] : lines) {
        SCOPED_TRACE(utc);
        SpiceDouble q[4];
        attitudeQuaternion(angles[0], angles[1], angles[2], q);
        double expected[3][3];
        cmatrix(q, expected);
        SpiceDouble fromCk[3][3];
        ASSERT_TRUE(ckAttitude(-130102, utc, "HAYABUSA_HP", fromCk));
        expectNear(fromCk, expected, 1e-5);
    }
}

// The attitude of a bus turning about `axis` (in J2000) at `rate` rad/s from
// the attitude `start` (a C-matrix), as a C-matrix after `seconds`.
void turningAttitude(const double start[3][3], const double axis[3], double rate, double seconds, double c[3][3])
{
    SpiceDouble turn[3][3];
    axisar_c(axis, rate * seconds, turn);
    // The bus axes seen in J2000 are the rows of C; each turns about the axis,
    // so C(t) = start * turn^T.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            c[i][j] = 0;
            for (int k = 0; k < 3; ++k)
                c[i][j] += start[i][k] * turn[j][k];
        }
}

// The angular velocity in the reference frame between two C-matrices a short
// time apart, by finite differences: d(C^T)/dt = [w]x C^T, so [w]x is about
// (C1^T - C0^T) C0 / dt, taken as the antisymmetric part.
void finiteDifferenceRate(const double c0[3][3], const double c1[3][3], double dt, double w[3])
{
    double s[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                s[i][j] += (c1[k][i] - c0[k][i]) * c0[k][j] / dt;
    w[0] = 0.5 * (s[2][1] - s[1][2]);
    w[1] = 0.5 * (s[0][2] - s[2][0]);
    w[2] = 0.5 * (s[1][0] - s[0][1]);
}

TEST_F(UtilityRun, MsopckMakesUpRatesFromConsecutiveQuaternionsWithoutAveraging)
{
    // Three stretches of small steps, each turning about its own axis at its
    // own rate, with uneven spacing.
    SpiceDouble start[3][3];
    eul2m_c(0.3, -0.7, 1.1, 3, 1, 3, start);
    const double axes[3][3] = {{0.48, 0.6, 0.64}, {-0.8, 0.0, 0.6}, {0.0, -0.6, 0.8}};
    const double rates[3] = {0.002, -0.0035, 0.001};
    const double seconds[] = {0, 2, 5, 6, 9, 10, 14};
    // Stretch of each interval: records 0-2 turn about axis 0, 2-4 axis 1, 4-6 axis 2.
    const int stretch[] = {0, 0, 1, 1, 2, 2};
    double attitudes[7][3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            attitudes[0][i][j] = start[i][j];
    for (int n = 1; n < 7; ++n)
        turningAttitude(attitudes[n - 1], axes[stretch[n - 1]], rates[stretch[n - 1]], seconds[n] - seconds[n - 1],
                        attitudes[n]);

    QString data;
    const SpiceDouble t0 = et("2005-10-13T00:00:00");
    for (int n = 0; n < 7; ++n) {
        SpiceDouble q[4];
        m2q_c(attitudes[n], q);
        SpiceChar utc[40];
        et2utc_c(t0 + seconds[n], "ISOC", 3, sizeof utc, utc);
        data += quaternionLine(utc, q);
    }
    write("CKsetFile.txt", ckSetup(-130000, "J2000"));
    write("att.txt", data);
    const ProgramRun run = windowMsopck();
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();

    furnsh_c(sclk.toUtf8().constData());
    furnsh_c(path("att.bc").toUtf8().constData());
    for (int n = 0; n < 7; ++n) {
        // Each record carries the rate of the step that starts at it; the last
        // that of the step that ends at it.
        const int from = n < 6 ? n : 5;
        double expected[3];
        finiteDifferenceRate(attitudes[from], attitudes[from + 1], seconds[from + 1] - seconds[from], expected);
        // The step's own turn, known in closed form, agrees.
        for (int i = 0; i < 3; ++i)
            ASSERT_NEAR(expected[i], axes[stretch[from]][i] * rates[stretch[from]], 1e-7);

        SpiceDouble ticks = 0;
        sce2c_c(-130, t0 + seconds[n], &ticks);
        SpiceDouble cmat[3][3];
        SpiceDouble av[3];
        SpiceDouble clock = 0;
        SpiceBoolean found = SPICEFALSE;
        ckgpav_c(-130000, ticks, 0.0, "J2000", cmat, av, &clock, &found);
        ASSERT_TRUE(found) << n;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(av[i], expected[i], 1e-7) << "record " << n << ", component " << i;
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(cmat[i][j], attitudes[n][i][j], 1e-9) << "record " << n;
        }
    }
}

// A clock of spacecraft -77 whose encoded ticks lie near 1e16, where a double
// holds only every second tick: times half a second apart fall on one tick.
const char* coarseClock = "KPL/SCLK\n\\begindata\n"
                          "SCLK_KERNEL_ID = ( @2005-01-01 )\n"
                          "SCLK_DATA_TYPE_77 = ( 1 )\n"
                          "SCLK01_TIME_SYSTEM_77 = ( 1 )\n"
                          "SCLK01_N_FIELDS_77 = ( 1 )\n"
                          "SCLK01_MODULI_77 = ( 100000000000000000 )\n"
                          "SCLK01_OFFSETS_77 = ( 0 )\n"
                          "SCLK01_OUTPUT_DELIM_77 = ( 1 )\n"
                          "SCLK_PARTITION_START_77 = ( 0 )\n"
                          "SCLK_PARTITION_END_77 = ( 20000000000000000 )\n"
                          "SCLK01_COEFFICIENTS_77 = ( 10000000000000000 180000000 1 )\n"
                          "\\begintext\n";

// One failing run: the files are spoiled before the program starts.
struct FailureCase
{
    const char* name;
    bool ck;
    std::function<void(QString& setup, QString& data)> spoil;
    const char* message;
};

TEST_F(UtilityRun, FailuresSayWhyExitNonZeroAndLeaveNoKernel)
{
    QString spkEditor;
    for (int m = 0; m < 4; ++m)
        spkEditor += editorLine(et("2005-10-13T00:00:00") + 60.0 * m, m, 2 * m, 3) + "\n";
    const QString spkData = dataText(spkDataLines(spkEditor));
    const QString ckData = "2005-10-13T00:00:00 0.5 0.5 0.5 0.5\n2005-10-13T00:01:00 0.5 -0.5 0.5 0.5\n";
    auto append = [](const QString& line) {
        return [line](QString& setup, QString&) { setup += line + "\n"; };
    };
    const QString nul(QChar(0));
    auto replaceData = [](const QString& from, const QString& to) {
        return [from, to](QString&, QString& data) { data.replace(from, to); };
    };
    const FailureCase cases[] = {
        {"unsupported SPK type", false, append("OUTPUT_SPK_TYPE = 13"), "OUTPUT_SPK_TYPE = '13' is not supported"},
        {"unsupported input type", false, append("INPUT_DATA_TYPE = 'ELEMENTS'"),
         "INPUT_DATA_TYPE = 'ELEMENTS' is not supported"},
        {"unsupported delimiter", false, append("DATA_DELIMITER = '/'"), "DATA_DELIMITER = '/' is not supported"},
        {"unsupported data order", false, append("DATA_ORDER = 'EPOCH A E INC PER NOD MEAN'"), "DATA_ORDER"},
        {"refused key", false, append("START_TIME = '2005-10-13T00:00:30'"), "START_TIME"},
        {"missing leapseconds kernel", false, append("LEAPSECONDS_FILE = '/nowhere/naif0012.tls'"),
         "LEAPSECONDS_FILE names '/nowhere/naif0012.tls'"},
        {"unknown frame", false, append("REF_FRAME_NAME = 'NO_SUCH_FRAME'"), "NO_SUCH_FRAME"},
        {"name and id of different bodies", false, append("OBJECT_NAME = 'EARTH'"), "name different bodies"},
        {"value the text-kernel reader cuts", false,
         append("LEAPSECONDS_FILE = '/a/folder/name/long/enough/to/pass/the/eighty/characters/"
                "of/a/kernel/pool/string/value/naif0012.tls'"),
         "LEAPSECONDS_FILE: a string of 80 characters or more is cut short"},
        {"empty quoted value", false, append("FRAME_DEF_FILE = ''"), "cannot be read as a text kernel"},
        {"unreadable setup text", false, [](QString& setup, QString&) { setup = "\\begindata\nX = ( 1 'a' )\n"; },
         "cannot be read as a text kernel"},
        {"bad data line", false, replaceData(" -2 -4 3 0 0 0", " -2 four 3 0 0 0"), "line 3"},
        {"non-finite value", false, replaceData(" -2 -4 3 0 0 0", " -2 inf 3 0 0 0"), "'inf' is no finite number"},
        {"missing field", false, replaceData(" -2 -4 3 0 0 0", " -2 -4 3 0 0"),
         "the record holds 9 fields for the 7 of DATA_ORDER"},
        {"missing field with a plain epoch", false,
         [](QString&, QString& data) {
             data = "2005-10-13T00:00:00 1 2 3 0 0 0\n2005-10-13T00:01:00 1 2 3 0 0\n";
         },
         "line 2 of './run1.txt': 6 fields where DATA_ORDER has 7"},
        {"epochs out of order", false, replaceData("00:02:00", "00:00:30"), "increasing time order"},
        // The toolkit would read the epoch only up to the NUL: 00:02:00.
        {"NUL in an epoch", false, replaceData("00:02:00", QString("00:02") + QChar(0) + ":30"),
         "line 3 of the input data file './run1.txt' holds a NUL byte"},
        {"distance beyond the largest number once in km", false,
         [](QString& setup, QString& data) {
             setup += "INPUT_DATA_UNITS = ('ANGLES=DEGREES' 'DISTANCES=AU')\n";
             data.replace(" -2 -4 3 0 0 0", " -2 1e303 3 0 0 0");
         },
         "line 3 of './run1.txt': '1e303' in the INPUT_DATA_UNITS is too large for a kernel"},
        {"distance the interpolation would overflow", false, replaceData(" -2 -4 3 0 0 0", " -2 1e308 3 0 0 0"),
         "line 3 of './run1.txt': a state of 1e+308 km (or km/s) is too large for the kernel's interpolation"},
        {"too few states for the degree", false, append("POLYNOM_DEGREE = 4"), "POLYNOM_DEGREE = 4 needs 5 states"},
        // Fails inside the toolkit's writer, after the kernel file was opened.
        {"segment name too long", false, append("SEGMENT_ID = 'A SEGMENT NAME OF FORTY-ONE CHARACTERS....'"),
         "SPICE(SEGIDTOOLONG)"},
        // The toolkit hands the value on cut at the NUL: the kernel would be 'nul'.
        {"NUL in a setup value", false, append("OUTPUT_SPK_FILE = 'nul" + nul + "tail.bsp'"),
         "OUTPUT_SPK_FILE (line %1) in the setup file './SPKsetFile.txt' holds a NUL byte"},
        {"NUL in a list continued on the next line", false,
         append("INPUT_DATA_UNITS = ( 'ANGLES=DEGREES'\n  'DISTANCES=km" + nul + "' )"),
         "INPUT_DATA_UNITS (line %1) in the setup file './SPKsetFile.txt' holds a NUL byte"},
        // The toolkit turns it into a blank: another segment name than the one given.
        {"tab inside a quoted setup value", false, append("SEGMENT_ID = 'A\tB'"),
         "SEGMENT_ID (line %1) in the setup file './SPKsetFile.txt' holds a tab inside a quoted string"},
        {"NUL in a setup value", true, append("REFERENCE_FRAME_NAME = 'J2000" + nul + "X'"),
         "REFERENCE_FRAME_NAME (line %1) in the setup file './CKsetFile.txt' holds a NUL byte"},
        {"unsupported CK type", true, append("CK_TYPE = 2"), "CK_TYPE = '2' is not supported"},
        {"unsupported rates", true, append("ANGULAR_RATE_PRESENT = 'YES'"),
         "ANGULAR_RATE_PRESENT = 'YES' is not supported"},
        {"other quaternion convention", true, append("INPUT_DATA_TYPE = 'MSOP QUATERNIONS'"),
         "INPUT_DATA_TYPE = 'MSOP QUATERNIONS' is not supported"},
        {"refused key", true, append("MAXIMUM_VALID_INTERVAL = 60"), "MAXIMUM_VALID_INTERVAL is set"},
        {"unsupported time type", true, append("INPUT_TIME_TYPE = 'SCLK'"), "INPUT_TIME_TYPE = 'SCLK'"},
        {"missing clock kernel", true, append("SCLK_FILE_NAME = '/nowhere/hayabusa.tsc'"), "SCLK_FILE_NAME"},
        {"missing leapseconds kernel", true, append("LSK_FILE_NAME = '/nowhere/naif0012.tls'"), "LSK_FILE_NAME"},
        {"clock of no spacecraft", true, append("INSTRUMENT_ID = -77001"),
         "the time '2005-10-13T00:00:00' on line 1 of './att.txt' cannot be put in the clock of spacecraft -77"},
        {"time before the clock's start", true, replaceData("2005-10-13T00:00:00", "1900-01-01T00:00:00"),
         "the time '1900-01-01T00:00:00' on line 1 of './att.txt' cannot be put in the clock of spacecraft -130"},
        {"two records on one clock tick", true,
         [this](QString& setup, QString& data) {
             write("coarse.tsc", coarseClock);
             setup += "SCLK_FILE_NAME = 'coarse.tsc'\nINSTRUMENT_ID = -77000\n";
             data = "2005-10-13T00:00:00 0.5 0.5 0.5 0.5\n2005-10-13T00:00:00.5 0.5 -0.5 0.5 0.5\n";
         },
         "the time '2005-10-13T00:00:00.5' on line 2 of './att.txt' and the time '2005-10-13T00:00:00' on line 1 "
         "fall on the same tick of the clock of spacecraft -77"},
        {"NUL in a time", true, replaceData("2005-10-13T00:01:00", QString("2005-10-13T00:01") + QChar(0) + ":30"),
         "line 2 of the input data file './att.txt' holds a NUL byte"},
        {"bad data line", true, replaceData("0.5 -0.5 0.5 0.5", "0.5 -0.5 0.5"), "line 2"},
        {"non-finite value", true, replaceData("0.5 -0.5 0.5 0.5", "nan -0.5 0.5 0.5"), "'nan' is no finite number"},
        {"unreadable time", true, replaceData("2005-10-13T00:01:00", "13.13.2005"), "cannot be read"},
        {"every quaternion off the unit norm", true, replaceData("0.5", "2.5"), "holds no usable records"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(std::string(c.ck ? "msopck: " : "mkspk: ") + c.name);
        for (const QString& name : entries())
            QFile::remove(path(name));
        QString setup = c.ck ? ckSetup(-130000, "J2000") : setupText(spkSetupLines(spkSetup("J2000")));
        QString data = c.ck ? ckData : spkData;
        c.spoil(setup, data);
        // The leapseconds path takes as many setup lines as the clone's
        // path needs, so the line of the spoiled value is counted here.
        QString message = QString::fromUtf8(c.message);
        if (message.contains(QLatin1String("%1"))) {
            const int spoiled = int(setup.indexOf(QRegularExpression(QStringLiteral("\\x{0}|'[^'\\n]*\\t"))));
            message = message.arg(setup.left(spoiled).count(QLatin1Char('\n')) + 1);
        }
        write(c.ck ? "CKsetFile.txt" : "SPKsetFile.txt", setup);
        write(c.ck ? "att.txt" : "run1.txt", data);
        const QStringList before = entries();
        const ProgramRun run = c.ck ? windowMsopck() : windowMkspk();
        EXPECT_NE(run.exitCode, 0) << run.output.toStdString();
        EXPECT_EQ(run.exitCode, 1) << "a crash is no clean failure: " << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(message)) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("no kernel was written")) << run.output.toStdString();
        EXPECT_EQ(entries(), before) << "a kernel or a part of one is left";
    }
}

void UtilityRun::writeShortRunInputs()
{
    QString spkEditor;
    for (int m = 0; m < 3; ++m)
        spkEditor += editorLine(et("2005-10-13T00:00:00") + 60.0 * m, m, 2 * m, 3) + "\n";
    write("run1.txt", dataText(spkDataLines(spkEditor)));
    write("att.txt", "2005-10-13T00:00:00 0.5 0.5 0.5 0.5\n2005-10-13T00:01:00 0.5 -0.5 0.5 0.5\n");
    write("CKsetFile.txt", ckSetup(-130000, "J2000"));
}

TEST_F(UtilityRun, PathsTheToolkitCannotTakeAreRefusedAndLeaveNoFileAnywhere)
{
    // A folder with a long name: the toolkit would cut a longer path inside
    // it and make the kernel beside it, in the run's folder.
    const QString deep = folder() + "/" + QString("d").repeated(230);
    ASSERT_TRUE(QDir().mkpath(deep));
    writeShortRunInputs();
    ASSERT_TRUE(QFile::copy(path("CKsetFile.txt"), deep + "/CKsetFile.txt"));
    // The toolkit drops the blank and would load the other one.
    ASSERT_TRUE(QFile::copy(lsk, path("naif0012.tls ")));
    ASSERT_TRUE(QFile::copy(lsk, path("naif0012.tls")));

    auto tooLong = [](const QString& named) {
        return QString("'%1' is %2 bytes long; the SPICE toolkit takes file paths of at most 255 bytes")
            .arg(named)
            .arg(named.toUtf8().size());
    };
    // A kernel is first written beside its path under a name 13 bytes longer,
    // whatever the process id: kernel paths have a limit of their own.
    auto kernelTooLong = [](const QString& named) {
        return QString("the output file '%1' is %2 bytes long; kernels are made under paths of at most 242 bytes")
            .arg(named)
            .arg(named.toUtf8().size());
    };
    struct Case
    {
        const char* name;
        bool ck;
        QString output;
        QString setup;
        QString message;
        QString lskFile = lsk;
    };
    std::vector<Case> cases = {
        {"kernel path over 255 bytes", false, deep + "/run1.bsp", "./SPKsetFile.txt",
         kernelTooLong(deep + "/run1.bsp")},
        {"kernel path over 255 bytes", true, deep + "/att.bc", "./CKsetFile.txt", kernelTooLong(deep + "/att.bc")},
        // Only the toolkit's own reading stood between such a path and a crash.
        {"setup path over 255 bytes", false, path("run1.bsp"), deep + "/SPKsetFile.txt",
         tooLong(deep + "/SPKsetFile.txt")},
        {"setup path over 255 bytes", true, path("att.bc"), deep + "/CKsetFile.txt", tooLong(deep + "/CKsetFile.txt")},
        {"kernel name ending with a blank", false, path("run "), "./SPKsetFile.txt",
         QString("the output file '%1' ends with a blank").arg(path("run "))},
        {"kernel name ending with a blank", true, path("att "), "./CKsetFile.txt",
         QString("the output file '%1' ends with a blank").arg(path("att "))},
        {"leapseconds kernel ending with a blank", false, path("run1.bsp"), "./SPKsetFile.txt",
         QString("LEAPSECONDS_FILE '%1' ends with a blank").arg(path("naif0012.tls ")), path("naif0012.tls ")},
    };
    // A kernel path one byte over the limit, which the toolkit itself would
    // take but the kernel's temporary name beside it would not.
    const int room = 243 - (folder() + "/").toUtf8().size();
    if (room > 4) {
        const QString spk = path(QString("t").repeated(room - 4) + ".bsp");
        const QString ck = path(QString("t").repeated(room - 3) + ".bc");
        cases.push_back({"kernel path of 243 bytes", false, spk, "./SPKsetFile.txt", kernelTooLong(spk)});
        cases.push_back({"kernel path of 243 bytes", true, ck, "./CKsetFile.txt", kernelTooLong(ck)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ck ? "msopck: " : "mkspk: ") + c.name);
        SpkSetup setup = spkSetup("J2000");
        setup.outputSPKFileName = c.output;
        setup.lskFile = c.lskFile;
        write("SPKsetFile.txt", setupText(spkSetupLines(setup)));
        QFile::remove(deep + "/SPKsetFile.txt");
        ASSERT_TRUE(QFile::copy(path("SPKsetFile.txt"), deep + "/SPKsetFile.txt"));
        const QStringList before = allFiles();
        const ProgramRun run = c.ck ? msopck({c.setup, "./att.txt", c.output})
                                    : mkspk({"-setup", c.setup, "./run1.txt"});
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.message)) << run.output.toStdString();
        EXPECT_EQ(allFiles(), before) << "a kernel or a part of one is left";
    }
}

TEST_F(UtilityRun, AKernelPathOfTheStatedLimitIsMadeWhateverTheProcessId)
{
    // 242 bytes: the temporary written beside it, with the process id in
    // seven digits, is the toolkit's 255 exactly.
    const int room = 242 - (folder() + "/").toUtf8().size();
    if (room < 8)
        GTEST_SKIP() << "the test folder's path is too long for a kernel name beside it";
    writeShortRunInputs();
    const QString spk = path(QString("s").repeated(room - 4) + ".bsp");
    const QString ck = path(QString("c").repeated(room - 3) + ".bc");
    ASSERT_EQ(spk.toUtf8().size(), 242);
    ASSERT_EQ(ck.toUtf8().size(), 242);
    SpkSetup setup = spkSetup("J2000");
    setup.outputSPKFileName = spk;
    write("SPKsetFile.txt", setupText(spkSetupLines(setup)));
    const ProgramRun made = mkspk({"-setup", "./SPKsetFile.txt", "./run1.txt"});
    EXPECT_EQ(made.exitCode, 0) << made.output.toStdString();
    EXPECT_TRUE(QFileInfo(spk).isFile());
    const ProgramRun madeCk = msopck({"./CKsetFile.txt", "./att.txt", ck});
    EXPECT_EQ(madeCk.exitCode, 0) << madeCk.output.toStdString();
    EXPECT_TRUE(QFileInfo(ck).isFile());
}

TEST_F(UtilityRun, AKernelStoppedMidwayLeavesNoTemporaryFile)
{
    // The kernel windows stop a run they no longer wait for; a terminal
    // stops one with ^C or by hanging up.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess holder;
        holder.start(QUILL_PENDING_KERNEL_HOLDER, {path("run1.bsp")});
        ASSERT_TRUE(holder.waitForStarted());
        while (!holder.canReadLine())
            ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
        const QString temporary = QString::fromUtf8(holder.readLine()).trimmed();
        EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(".run1.bsp.part")) << temporary.toStdString();
        ASSERT_TRUE(QFile::exists(temporary));
        ASSERT_EQ(::kill(static_cast<pid_t>(holder.processId()), signal), 0);
        ASSERT_TRUE(holder.waitForFinished(30000));
        // Ended by the signal itself, as an unhandled one would end it.
        EXPECT_EQ(holder.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(allFiles(), QStringList());
    }
}

// A name inside the run's folder whose full path has a blank at byte 80,
// with fewer than 80 characters before it where the folder allows.
QString blankAtByte80(const QString& folder, const QString& after)
{
    const int before = 79 - (folder + "/").toUtf8().size();
    if (before < 0)
        return "a " + after;
    return QString::fromUtf8("デ").repeated(before / 3) + QString("a").repeated(before % 3) + " " + after;
}

TEST_F(UtilityRun, KernelsAreMadeUnderTheNamesChosenInAndFromFoldersOfAnyName)
{
    const QString japanese =
        QString::fromUtf8("観測データ/小惑星探査機はやぶさ観測記録イトカワ軌道姿勢資料集成版第二次改訂");
    const struct
    {
        const char* name;
        QString folder; // below the run's folder: the kernels, setup and data files
        QString spk;
        QString ck;
    } cases[] = {
        {"Japanese folder", japanese, "orbit.bsp", "attitude.bc"},
        {"blank at byte 80 of the kernel path", "", blankAtByte80(folder(), "orbit.bsp"), blankAtByte80(folder(), "att.bc")},
        {"name ending with '+'", "", "run+", "att+"},
        {"Japanese folder, name ending with '+'", japanese, QString::fromUtf8("軌道+"), QString::fromUtf8("姿勢+")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        const QString where = c.folder.isEmpty() ? folder() : folder() + "/" + c.folder;
        ASSERT_TRUE(QDir().mkpath(where));
        // The kernels the setup files name, read from that folder too.
        const QString localLsk = where + "/" + QString::fromUtf8("うるう秒.tls");
        const QString localSclk = where + "/" + QString::fromUtf8("時計.tsc");
        const QString localFk = where + "/" + QString::fromUtf8("座標系.tf");
        ASSERT_TRUE(QFile::copy(lsk, localLsk));
        ASSERT_TRUE(QFile::copy(sclk, localSclk));
        ASSERT_TRUE(QFile::copy(hpFk, localFk));

        const QString spkKernel = where + "/" + c.spk;
        SpkSetup spk = spkSetup();
        spk.lskFile = localLsk;
        spk.fkFile = localFk;
        spk.inputDataFileName = spkDataFileName(spkKernel);
        spk.outputSPKFileName = spkKernel;
        QString error;
        ASSERT_TRUE(writeSetupFile(where + "/SPKsetFile.txt", setupText(spkSetupLines(spk)), &error))
            << error.toStdString();
        QString editor;
        for (int m = 0; m < 3; ++m)
            editor += editorLine(et("2005-10-13T01:00:00") + 60.0 * m, -1.0 - m, 2.0, 3.0) + "\n";
        ASSERT_TRUE(writeTextFile(where + "/" + spkDataFileName(spkKernel), dataText(spkDataLines(editor))));
        const ProgramRun spkRun = runProgram(QUILL_MKSPK, mkspkCommand("./SPKsetFile.txt",
                                                                       spkDataFileName(spkKernel)).arguments, where);
        EXPECT_EQ(spkRun.exitCode, 0) << spkRun.output.toStdString();
        EXPECT_TRUE(QFileInfo(spkKernel).isFile()) << spkRun.output.toStdString();

        const QString ckKernel = where + "/" + c.ck;
        CkSetup ck;
        ck.lskFile = localLsk;
        ck.sclkFile = localSclk;
        ck.fkFile = localFk;
        ck.instrumentID = -130000;
        ck.frameName = "J2000";
        ASSERT_TRUE(writeSetupFile(where + "/CKsetFile.txt", setupText(ckSetupLines(ck)), &error))
            << error.toStdString();
        ASSERT_TRUE(writeTextFile(where + "/" + ckDataFileName(ckKernel),
                                  "2005-10-13T00:00:00 1 0 0 0\n2005-10-13T00:01:00 1 0 0 0\n"));
        const ProgramRun ckRun = runProgram(
            QUILL_MSOPCK, msopckCommand("./CKsetFile.txt", ckDataFileName(ckKernel), ckKernel).arguments, where);
        EXPECT_EQ(ckRun.exitCode, 0) << ckRun.output.toStdString();
        EXPECT_TRUE(QFileInfo(ckKernel).isFile()) << ckRun.output.toStdString();
        if (!QFileInfo(spkKernel).isFile() || !QFileInfo(ckKernel).isFile())
            continue;

        // Nothing else: no kernel under a cut name.
        QStringList expected = {QFileInfo(localLsk).fileName(), QFileInfo(localSclk).fileName(),
                                QFileInfo(localFk).fileName(), "SPKsetFile.txt", "CKsetFile.txt",
                                spkDataFileName(spkKernel).mid(2), ckDataFileName(ckKernel).mid(2), c.spk, c.ck};
        expected.sort();
        EXPECT_EQ(QDir(where).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name).join(" | "),
                  expected.join(" | "));

        furnsh_c(spkKernel.toUtf8().constData());
        furnsh_c(hpFk.toUtf8().constData());
        SpiceDouble position[3];
        SpiceDouble lt = 0;
        SpiceErrorProbe probe;
        spkpos_c("HAYABUSA", et("2005-10-13T01:01:00"), "HAYABUSA_HP", "NONE", "ITOKAWA", position, &lt);
        ASSERT_FALSE(probe.failed()) << SpiceErrorProbe::shortMessage();
        EXPECT_NEAR(position[0], 2.0, 1e-9);
        furnsh_c(sclk.toUtf8().constData());
        furnsh_c(ckKernel.toUtf8().constData());
        SpiceDouble cmat[3][3];
        ASSERT_TRUE(ckAttitude(-130000, "2005-10-13T00:00:30", "J2000", cmat));
        EXPECT_NEAR(cmat[0][0], 1.0, 1e-12);
        unload_c(spkKernel.toUtf8().constData());
        unload_c(ckKernel.toUtf8().constData());
    }
}

TEST_F(UtilityRun, ASetupValueOfFiveThousandBytesReachesTheProgramWhole)
{
    // DATA_ORDER with its velocities 5,000 bytes in, in pieces continued
    // with '+' as the toolkit's strings hold long values.
    const std::string order = "EPOCH X Y Z" + std::string(4980, ' ') + " VX VY VZ";
    ASSERT_EQ(order.size(), 5000u);
    QString pieces;
    for (std::size_t at = 0; at < order.size(); at += 70) {
        const bool last = at + 70 >= order.size();
        pieces += QString("  '%1%2'\n").arg(QString::fromStdString(order.substr(at, 70)), last ? "" : "+");
    }
    write("SPKsetFile.txt", setupText(spkSetupLines(spkSetup("J2000"))) + "DATA_ORDER = (\n" + pieces + ")\n");
    QString editor;
    for (int m = 0; m < 3; ++m)
        editor += editorLine(et("2005-10-13T00:00:00") + 60.0 * m, m, 2 * m, 3) + "\n";
    write("run1.txt", dataText(spkDataLines(editor)));
    const ProgramRun run = windowMkspk();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(QFile::exists(path("run1.bsp")));
}

TEST_F(UtilityRun, MissingSetupAndExistingOutputAreRefused)
{
    write("run1.txt", "2005 Oct 13 00:00:00 1 2 3 0 0 0\n");
    write("att.txt", "2005-10-13T00:00:00 1 0 0 0\n");
    struct Case
    {
        const char* name;
        bool ck;
        QStringList arguments;
        const char* message;
    };
    write("CKsetFile.txt", ckSetup(-130000, "J2000"));
    write("kept.bc", "an earlier kernel");
    QDir(folder()).mkdir("folder.txt");
    const Case cases[] = {
        {"missing setup", false, {"-setup", "./nothing.txt", "./run1.txt"}, "'./nothing.txt' does not exist"},
        {"setup that is a folder", false, {"-setup", "folder.txt", "./run1.txt"},
         "'folder.txt' does not exist or is no file"},
        {"no setup option", false, {"./run1.txt"}, "no setup file given"},
        {"missing setup", true, {"./nothing.txt", "./att.txt", path("att.bc")}, "'./nothing.txt' does not exist"},
        {"missing data file", true, {"./CKsetFile.txt", "./none.txt", path("att.bc")}, "'./none.txt' does not exist"},
        {"too few arguments", true, {"./CKsetFile.txt", "./att.txt"}, "usage: msopck SETUP INPUT OUTPUT"},
        {"existing output", true, {"./CKsetFile.txt", "./att.txt", path("kept.bc")}, "exists already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = entries();
        const ProgramRun run = c.ck ? msopck(c.arguments) : mkspk(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.message)) << run.output.toStdString();
        EXPECT_EQ(entries(), before);
    }
    QFile kept(path("kept.bc"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("an earlier kernel"));

    // The SPK's output named by its setup file, present already.
    write("SPKsetFile.txt", setupText(spkSetupLines(spkSetup())));
    write("run1.txt", "2005 Oct 13 00:00:00 1 2 3 0 0 0\n2005 Oct 13 00:01:00 1 2 3 0 0 0\n"
                      "2005 Oct 13 00:02:00 1 2 3 0 0 0\n");
    write("run1.bsp", "an earlier kernel");
    const QStringList before = entries();
    const ProgramRun run = windowMkspk();
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("exists already")) << run.output.toStdString();
    EXPECT_EQ(entries(), before);
}

// Record `i` of a long run: states and attitudes that change smoothly, with no
// two components alike.
std::array<double, 6> longRunState(int i)
{
    const double t = i;
    return {1000.0 + 0.5 * t, -2000.0 + 0.25 * t + 1e-4 * t * t, 300.0 - 0.125 * t, 0.5 / 60, 0.25 / 60, -0.125 / 60};
}

void longRunQuaternion(int i, double q[4])
{
    const double half = 0.0005 * i;
    q[0] = std::cos(half);
    q[1] = 0.6 * std::sin(half);
    q[2] = 0.0;
    q[3] = 0.8 * std::sin(half);
}

QString utcOf(SpiceDouble et)
{
    SpiceChar text[40] = {};
    et2utc_c(et, "ISOC", 3, sizeof text, text);
    return QString::fromLatin1(text);
}

constexpr int longRun = 1500;

// The long run's epochs as its data file gives them: a minute apart for the
// states, a second for the attitudes, each read back from its UTC text.
std::vector<SpiceDouble> longRunEpochs(const char* start, double step, QStringList* texts)
{
    SpiceDouble t0 = 0;
    str2et_c(start, &t0);
    std::vector<SpiceDouble> epochs;
    for (int i = 0; i < longRun; ++i) {
        const QString text = utcOf(t0 + step * i);
        SpiceDouble et = 0;
        str2et_c(text.toLatin1().constData(), &et);
        epochs.push_back(et);
        *texts << text;
    }
    return epochs;
}

// Whether an SPK holds the long run's states at every epoch, and nothing
// outside their span.
void expectWholeSpk(const QString& kernel, const std::vector<SpiceDouble>& epochs)
{
    furnsh_c(kernel.toUtf8().constData());
    for (int i = 0; i < longRun; ++i) {
        SpiceDouble state[6];
        SpiceDouble lt = 0;
        SpiceErrorProbe probe;
        spkezr_c("HAYABUSA", epochs[static_cast<std::size_t>(i)], "J2000", "NONE", "ITOKAWA", state, &lt);
        ASSERT_FALSE(probe.failed()) << "record " << i << ": " << SpiceErrorProbe::shortMessage();
        const std::array<double, 6> expected = longRunState(i);
        for (int k = 0; k < 6; ++k)
            ASSERT_NEAR(state[k], expected[static_cast<std::size_t>(k)], 1e-9) << "record " << i << ", " << k;
    }
    for (SpiceDouble outside : {epochs.front() - 1.0, epochs.back() + 1.0}) {
        SpiceDouble state[6];
        SpiceDouble lt = 0;
        SpiceErrorProbe probe;
        spkezr_c("HAYABUSA", outside, "J2000", "NONE", "ITOKAWA", state, &lt);
        EXPECT_STREQ(SpiceErrorProbe::shortMessage(), "SPICE(SPKINSUFFDATA)");
    }
    unload_c(kernel.toUtf8().constData());
}

// Whether a CK holds the long run's attitudes at every tick, and none outside.
void expectWholeCk(const QString& kernel, const std::vector<SpiceDouble>& epochs)
{
    furnsh_c(sclk.toUtf8().constData());
    furnsh_c(kernel.toUtf8().constData());
    auto attitude = [](SpiceDouble et, SpiceDouble cmat[3][3]) {
        SpiceDouble ticks = 0;
        sce2c_c(-130, et, &ticks);
        SpiceDouble clock = 0;
        SpiceBoolean found = SPICEFALSE;
        ckgp_c(-130000, ticks, 0.0, "J2000", cmat, &clock, &found);
        return found == SPICETRUE;
    };
    for (int i = 0; i < longRun; ++i) {
        double q[4];
        longRunQuaternion(i, q);
        double expected[3][3];
        cmatrix(q, expected);
        SpiceErrorProbe probe;
        SpiceDouble cmat[3][3];
        ASSERT_TRUE(attitude(epochs[static_cast<std::size_t>(i)], cmat)) << "record " << i;
        ASSERT_FALSE(probe.failed()) << "record " << i << ": " << SpiceErrorProbe::shortMessage();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(cmat[r][c], expected[r][c], 1e-12) << "record " << i;
    }
    SpiceDouble cmat[3][3];
    EXPECT_FALSE(attitude(epochs.front() - 1.0, cmat));
    EXPECT_FALSE(attitude(epochs.back() + 1.0, cmat));
    unload_c(kernel.toUtf8().constData());
}

void UtilityRun::writeLongRunInputs(std::vector<SpiceDouble>* spkEpochs, std::vector<SpiceDouble>* ckEpochs)
{
    QStringList spkTimes;
    QStringList ckTimes;
    *spkEpochs = longRunEpochs("2005-10-13T00:00:00", 60.0, &spkTimes);
    *ckEpochs = longRunEpochs("2005-10-13T03:00:00", 1.0, &ckTimes);
    QString states;
    QString attitudes;
    for (int i = 0; i < longRun; ++i) {
        states += spkTimes[i];
        for (double component : longRunState(i))
            states += QString(" %1").arg(component, 0, 'g', 17);
        states += "\n";
        double q[4];
        longRunQuaternion(i, q);
        attitudes += quaternionLine(ckTimes[i].toLatin1().constData(), q);
    }
    write("SPKsetFile.txt", setupText(spkSetupLines(spkSetup("J2000"))));
    write("run1.txt", states);
    write("CKsetFile.txt", ckSetup(-130000, "J2000"));
    write("att.txt", attitudes);
}

TEST_F(UtilityRun, KernelsArePublishedWholeOrNotAtAllWhenTheirWritesFailPartWay)
{
    // As on a disk that fills during the run: the writes fail from a size on,
    // before the first record, in the middle, at the close.
    std::vector<SpiceDouble> spkEpochs;
    std::vector<SpiceDouble> ckEpochs;
    writeLongRunInputs(&spkEpochs, &ckEpochs);
    const QStringList inputs = entries();

    struct Program
    {
        const char* name;
        QString kernel;
        std::function<ProgramRun(rlim_t, bool)> run;
        std::function<void()> expectWhole;
    };
    const Program programs[] = {
        {"mkspk", path("run1.bsp"),
         [this](rlim_t limit, bool shellSignal = false) {
             return runProgram(QUILL_MKSPK, mkspkCommand("./SPKsetFile.txt", "./run1.txt").arguments, folder(), limit,
                               shellSignal);
         },
         [&] { expectWholeSpk(path("run1.bsp"), spkEpochs); }},
        {"msopck", path("att.bc"),
         [this](rlim_t limit, bool shellSignal = false) {
             return runProgram(QUILL_MSOPCK, msopckCommand("./CKsetFile.txt", "./att.txt", path("att.bc")).arguments,
                               folder(), limit, shellSignal);
         },
         [&] { expectWholeCk(path("att.bc"), ckEpochs); }},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        // The size of the whole kernel, from a run without a limit.
        const ProgramRun unlimited = program.run(RLIM_INFINITY, false);
        ASSERT_EQ(unlimited.exitCode, 0) << unlimited.output.toStdString();
        const rlim_t whole = static_cast<rlim_t>(QFileInfo(program.kernel).size());
        ASSERT_GT(whole, rlim_t(64 * 1024));
        ASSERT_TRUE(QFile::remove(program.kernel));

        for (rlim_t limit : {rlim_t(0), rlim_t(1000), rlim_t(1024), rlim_t(3000), rlim_t(5000), whole / 3, whole / 2,
                             whole - 8192, whole - 1024, whole - 1, whole, whole + 1024}) {
            SCOPED_TRACE("files limited to " + std::to_string(limit) + " bytes of " + std::to_string(whole));
            const ProgramRun run = program.run(limit, false);
            if (limit < whole) {
                EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
                EXPECT_TRUE(run.output.contains("file too large: the kernel outgrows the size limit for files of "
                                                + QString::number(limit) + " bytes"))
                    << run.output.toStdString();
                EXPECT_TRUE(run.output.contains("no kernel was written")) << run.output.toStdString();
            } else {
                EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
            }
            if (run.exitCode == 0) {
                EXPECT_TRUE(run.output.contains("wrote the")) << run.output.toStdString();
                program.expectWhole();
                ASSERT_TRUE(QFile::remove(program.kernel));
            }
            EXPECT_EQ(entries(), inputs) << "a kernel or a part of one is left";
        }
        // Under an ordinary shell's limit SIGXFSZ would end the program
        // unexplained, its temporary left: the programs ignore it, so the
        // write fails and is named as the others are.
        for (rlim_t limit : {rlim_t(1024), rlim_t(5000), whole / 2}) {
            SCOPED_TRACE("default SIGXFSZ action, files limited to " + std::to_string(limit) + " bytes");
            const ProgramRun run = program.run(limit, true);
            EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains("file too large") && run.output.contains("size limit"))
                << run.output.toStdString();
            EXPECT_EQ(entries(), inputs) << "a kernel or a part of one is left";
        }
    }
}

TEST_F(UtilityRun, AKernelThatCannotBeWrittenIsRefusedWithACauseTheUserCanActOn)
{
    write("run1.txt", "2005-10-13T00:00:00 1 2 3 0 0 0\n2005-10-13T00:01:00 1 2 3 0 0 0\n"
                      "2005-10-13T00:02:00 1 2 3 0 0 0\n");
    write("att.txt", "2005-10-13T00:00:00 1 0 0 0\n2005-10-13T00:01:00 1 0 0 0\n");
    write("CKsetFile.txt", ckSetup(-130000, "J2000"));
    // The kernels' folder, where the flush to the disk fails when a case
    // says so: the disk then refuses what the writes seemed to take.
    ASSERT_TRUE(QDir(folder()).mkdir("flushed"));
    const QString noFlush = "the kernel was not written whole: " + QString::fromLocal8Bit(std::strerror(EIO));
    const struct
    {
        const char* name;
        bool ck;
        QString kernel;
        QString message;
        bool flushFails;
    } cases[] = {
        {"missing folder", false, path("no such folder/run1.bsp"),
         "the folder '" + path("no such folder") + "' does not exist", false},
        {"missing folder", true, path("no such folder/att.bc"),
         "the folder '" + path("no such folder") + "' does not exist", false},
        {"a file where a folder belongs", false, path("run1.txt/run1.bsp"),
         "'" + path("run1.txt") + "' (or a folder above it) is no folder", false},
        {"a file where a folder belongs", true, path("att.txt/att.bc"),
         "'" + path("att.txt") + "' (or a folder above it) is no folder", false},
        {"the flush to the disk fails", false, path("flushed/run1.bsp"), noFlush, true},
        {"the flush to the disk fails", true, path("flushed/att.bc"), noFlush, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ck ? "msopck: " : "mkspk: ") + c.name);
        SpkSetup setup = spkSetup("J2000");
        setup.outputSPKFileName = c.kernel;
        write("SPKsetFile.txt", setupText(spkSetupLines(setup)));
        const QStringList before = allFiles();
        const QProcessEnvironment environment =
            c.flushFails ? failingsync::environment(QUILL_FAILING_SYNC_SHIM, path("flushed"), "fsync")
                         : QProcessEnvironment::systemEnvironment();
        const QStringList arguments = c.ck ? QStringList{"./CKsetFile.txt", "./att.txt", c.kernel}
                                           : mkspkCommand("./SPKsetFile.txt", "./run1.txt").arguments;
        const ProgramRun run = runProgram(c.ck ? QUILL_MSOPCK : QUILL_MKSPK, arguments, folder(), RLIM_INFINITY,
                                          false, environment);
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.message)) << run.output.toStdString();
        EXPECT_EQ(allFiles(), before);
    }
    // A full disk: writes to /dev/full fail as writes there would.
    EXPECT_EQ(kernelutilities::writeFailureCause("/dev/full"),
              "no space left on device in the folder '/dev'; make room there or choose another folder");
    EXPECT_EQ(kernelutilities::writeFailureCause(path("free.bin").toStdString()), "");
}

TEST_F(UtilityRun, OnlyAWriteThatFailedIsBlamedOnTheDisk)
{
    // A segment id of 41 characters is refused by the toolkit before any
    // write; with the folder as good as full (here, the size limit reached by
    // any further write) the refusal must still name the id, not the disk.
    write("run1.txt", "2005-10-13T00:00:00 1 2 3 0 0 0\n2005-10-13T00:01:00 1 2 3 0 0 0\n"
                      "2005-10-13T00:02:00 1 2 3 0 0 0\n");
    QString setup = setupText(spkSetupLines(spkSetup("J2000")));
    setup.replace("'SPK_STATES_09'", "'" + QString("S").repeated(41) + "'");
    write("SPKsetFile.txt", setup);
    const QStringList before = allFiles();
    for (const bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "no room for further writes" : "room enough");
        const ProgramRun run = runProgram(QUILL_MKSPK, mkspkCommand("./SPKsetFile.txt", "./run1.txt").arguments,
                                          folder(), limited ? rlim_t(8192) : RLIM_INFINITY);
        EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("SEGIDTOOLONG")) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("file too large") || run.output.contains("no space"))
            << run.output.toStdString();
        EXPECT_EQ(allFiles(), before);
    }
}

TEST_F(UtilityRun, AKilledRunsTemporaryIsRemovedByTheNextRunOfTheSameOutput)
{
    write("run1.txt", "2005-10-13T00:00:00 1 2 3 0 0 0\n2005-10-13T00:01:00 1 2 3 0 0 0\n"
                      "2005-10-13T00:02:00 1 2 3 0 0 0\n");
    write("SPKsetFile.txt", setupText(spkSetupLines(spkSetup("J2000"))));
    // Someone else's file of a like name, and the temporary of a run still
    // going, are no leftovers.
    write(".run1.bsp.part-notes", "mine");
    QProcess running;
    running.start(QUILL_PENDING_KERNEL_HOLDER, {path("run1.bsp")});
    ASSERT_TRUE(running.waitForStarted());
    while (!running.canReadLine())
        ASSERT_TRUE(running.waitForReadyRead(30000)) << running.readAllStandardError().toStdString();
    const QString live = QString::fromUtf8(running.readLine()).trimmed();
    // SIGKILL and SIGQUIT end a run before it can remove its temporary.
    QStringList killed;
    for (int signal : {SIGKILL, SIGQUIT}) {
        QProcess holder;
        holder.start(QUILL_PENDING_KERNEL_HOLDER, {path("run1.bsp")});
        ASSERT_TRUE(holder.waitForStarted());
        while (!holder.canReadLine())
            ASSERT_TRUE(holder.waitForReadyRead(30000)) << holder.readAllStandardError().toStdString();
        killed << QString::fromUtf8(holder.readLine()).trimmed();
        ASSERT_EQ(::kill(static_cast<pid_t>(holder.processId()), signal), 0);
        ASSERT_TRUE(holder.waitForFinished(30000));
        ASSERT_TRUE(QFile::exists(killed.last()));
    }
    // The temporary's name has the same length whatever the process id.
    for (const QString& temporary : killed + QStringList{live})
        EXPECT_EQ(QFileInfo(temporary).fileName().size(), QString(".run1.bsp.part").size() + 7)
            << temporary.toStdString();

    const ProgramRun run = windowMkspk();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(QFileInfo(path("run1.bsp")).isFile());
    for (const QString& temporary : killed)
        EXPECT_FALSE(QFile::exists(temporary)) << temporary.toStdString();
    EXPECT_TRUE(QFile::exists(live));
    EXPECT_TRUE(QFile::exists(path(".run1.bsp.part-notes")));
    running.write("\n");
    running.closeWriteChannel();
    ASSERT_TRUE(running.waitForFinished(30000));
}

TEST_F(UtilityRun, AFileThatAppearsAtTheOutputNameMeanwhileIsKept)
{
    // The programs hold their kernel under a temporary name until it is whole;
    // a file put at the kernel's name in that time is someone else's. Each
    // program is stopped as soon as its temporary shows, the file is put in
    // place, and the program goes on.
    std::vector<SpiceDouble> spkEpochs;
    std::vector<SpiceDouble> ckEpochs;
    writeLongRunInputs(&spkEpochs, &ckEpochs);
    for (const bool ck : {false, true}) {
        SCOPED_TRACE(ck ? "msopck" : "mkspk");
        const QString kernel = path(ck ? "att.bc" : "run1.bsp");
        const QStringList arguments = ck ? msopckCommand("./CKsetFile.txt", "./att.txt", kernel).arguments
                                         : mkspkCommand("./SPKsetFile.txt", "./run1.txt").arguments;
        QProcess program;
        program.setWorkingDirectory(folder());
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(ck ? QUILL_MSOPCK : QUILL_MKSPK, arguments);
        ASSERT_TRUE(program.waitForStarted());
        const QString temporary =
            folder() + "/." + QFileInfo(kernel).fileName() + ".part" + QString("%1").arg(program.processId(), 7, 10, QChar('0'));
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(temporary) && program.state() == QProcess::Running && waited.elapsed() < 30000)
            QThread::usleep(200);
        ASSERT_TRUE(QFile::exists(temporary)) << "the temporary was not seen: " << temporary.toStdString();
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGSTOP), 0);
        QFile other(kernel);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("someone else's");
        other.close();
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGCONT), 0);
        ASSERT_TRUE(program.waitForFinished(30000));
        const QString output = QString::fromUtf8(program.readAll());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1) << output.toStdString();
        EXPECT_TRUE(output.contains("appeared while the kernel was written")) << output.toStdString();
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_EQ(other.readAll(), QByteArray("someone else's"));
        other.close();
        EXPECT_FALSE(QFile::exists(temporary));
        QFile::remove(kernel);
    }
}

// The README's sample setup, as its reader would copy it: the fenced block
// after `marker`, without the list's indentation.
QString readmeSample(const QString& marker)
{
    QFile readme(QString::fromUtf8(QUILL_TEST_SOURCE_DIR) + "/../../README.md");
    if (!readme.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(readme.readAll());
    const int at = text.indexOf(marker);
    const int open = text.indexOf("```\n", at);
    const int close = text.indexOf("```", open + 4);
    if (at < 0 || open < 0 || close < 0)
        return {};
    QStringList lines = text.mid(open + 4, close - open - 4).split('\n');
    for (QString& line : lines)
        line = line.trimmed();
    return lines.join('\n') + "\n";
}

TEST_F(UtilityRun, TheReadmeSamplesWorkWithDataFilesOfAnyName)
{
    QString spkSample = readmeSample("`mkspk` makes a type-9 SPK");
    QString ckSample = readmeSample("`msopck` makes a type-3 CK");
    ASSERT_TRUE(spkSample.contains("INPUT_DATA_FILE   = 'positions.txt'")) << spkSample.toStdString();
    ASSERT_TRUE(ckSample.contains("INPUT_DATA_TYPE        = 'SPICE QUATERNIONS'")) << ckSample.toStdString();
    ASSERT_TRUE(QFile::copy(lsk, path("naif0012.tls")));
    ASSERT_TRUE(QFile::copy(sclk, path("hayabusa.tsc")));
    ASSERT_TRUE(QFile::copy(hpFk, path("hayabusa_hp.tf")));
    write("setup-ck.txt", ckSample);

    // The segment id comes from the data file's name when the setup gives none.
    const struct
    {
        const char* name;
        QString data;
        const char* segment; // as the report gives it
    } cases[] = {
        {"Japanese name", QString::fromUtf8("データ.txt"), "'___.txt'"},
        {"name with a four-byte letter", QString::fromUtf8("run \U0001F680 1.txt"), "'run _ 1.txt'"},
        {"name of more than 40 letters", QString::fromUtf8("観測").repeated(30) + ".txt",
         "'________________________________________'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString kernel = QFileInfo(c.data).completeBaseName();
        write(c.data, "2005 Oct 13 19:06:58.75 -1.2 0.8 -3.4 0 0 0\n2005 Oct 13 19:07:58.75 -1.1 0.8 -3.4 0 0 0\n"
                      "2005 Oct 13 19:08:58.75 -1.0 0.8 -3.4 0 0 0\n");
        QString setup = spkSample;
        setup.replace("'positions.txt'", continuedValue(c.data)).replace("'positions.bsp'", continuedValue(kernel + ".bsp"));
        write("setup-spk.txt", setup);
        const ProgramRun spk = mkspk({"-setup", "setup-spk.txt"});
        EXPECT_EQ(spk.exitCode, 0) << spk.output.toStdString();
        EXPECT_TRUE(spk.output.contains(QString("segment:  ") + c.segment)) << spk.output.toStdString();
        ASSERT_TRUE(QFile::exists(path(kernel + ".bsp")));
        furnsh_c(hpFk.toUtf8().constData());
        furnsh_c(path(kernel + ".bsp").toUtf8().constData());
        SpiceDouble position[3];
        SpiceDouble lt = 0;
        SpiceErrorProbe probe;
        spkpos_c("HAYABUSA", et("2005 Oct 13 19:07:58.75"), "HAYABUSA_HP", "NONE", "ITOKAWA", position, &lt);
        EXPECT_FALSE(probe.failed()) << SpiceErrorProbe::shortMessage();
        EXPECT_NEAR(position[0], -1.1, 1e-12);
        unload_c(path(kernel + ".bsp").toUtf8().constData());

        write(c.data, "2005-10-13T19:06:58.75 1 0 0 0\n2005-10-13T19:07:58.75 1 0 0 0\n");
        const ProgramRun ck = msopck({"setup-ck.txt", c.data, kernel + ".bc"});
        EXPECT_EQ(ck.exitCode, 0) << ck.output.toStdString();
        EXPECT_TRUE(QFile::exists(path(kernel + ".bc")));
    }
}

TEST_F(UtilityRun, MsopckScalesQuaternionsOfAnySizeToUnitLength)
{
    // Each record stands for the rotation of (1, 0, 0, 0.1) scaled to unit
    // length, a half turn of about 11.4 degrees about z, whatever its size.
    const double unit[4] = {1.0 / std::sqrt(1.01), 0.0, 0.0, 0.1 / std::sqrt(1.01)};
    double expected[3][3];
    cmatrix(unit, expected);
    const struct
    {
        const char* name;
        const char* line;
    } cases[] = {
        {"tiny: the squares underflow", "1e-170 0 0 1e-171"},
        {"huge: the squares overflow", "1e+200 0 0 1e+199"},
        {"unit length", "0.99503719020998915 0 0 0.099503719020998915"},
    };
    // Without QUATERNION_NORM_ERROR every record is taken whatever its norm.
    QString setup = ckSetup(-130000, "J2000");
    setup.remove(QRegularExpression("QUATERNION_NORM_ERROR[^\n]*\n"));
    ASSERT_FALSE(setup.contains("QUATERNION_NORM_ERROR"));
    write("CKsetFile.txt", setup);
    furnsh_c(sclk.toUtf8().constData());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("att.bc"));
        write("att.txt", QString("2005-10-13T00:00:00 %1\n2005-10-13T00:01:00 %1\n").arg(c.line));
        const ProgramRun run = windowMsopck();
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        if (run.exitCode != 0)
            continue;
        furnsh_c(path("att.bc").toUtf8().constData());
        SpiceDouble cmat[3][3];
        EXPECT_TRUE(ckAttitude(-130000, "2005-10-13T00:00:30", "J2000", cmat));
        expectNear(cmat, expected, 1e-14);
        unload_c(path("att.bc").toUtf8().constData());
    }
    write("att.txt", "2005-10-13T00:00:00 0 0 0 0\n2005-10-13T00:01:00 1 0 0 0\n");
    QFile::remove(path("att.bc"));
    const ProgramRun zero = windowMsopck();
    EXPECT_EQ(zero.exitCode, 1);
    EXPECT_TRUE(zero.output.contains("line 1 of './att.txt': the quaternion is zero")) << zero.output.toStdString();
}

} // namespace
