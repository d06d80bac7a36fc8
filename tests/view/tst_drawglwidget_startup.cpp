// Start-up of the observation view: the OpenCL device choice, a machine
// without OpenCL, a missing kernel source, a display short of the GL format
// asked for, and the fixed sample pixels. Cases that end or upset the process
// run this program again as a child.
#include "viewtestsupport.h"

#include <QApplication>
#include <QGLFormat>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>

using namespace viewtest;

// Takes the kernel sources out of the program's resources.
static void removeKernelSources() { Q_CLEANUP_RESOURCE(resource); }

namespace {

const char* childFlag = "--child";

// Builds a view, draws it and works the slots that reach GL and the GPU
// passes outside a frame, then reports what start-up found.
int runChild(int argc, char** argv, const QByteArray& mode)
{
    if (mode == "stereo") {
        QGLFormat wanted = QGLFormat::defaultFormat();
        wanted.setStereo(true);
        QGLFormat::setDefaultFormat(wanted);
    }
    QApplication app(argc, argv);
    ignoreSpiceErrors();
    registerSignalTypes();

    if (mode == "missing-source") {
        { drawGLWidget first; }
        removeKernelSources();
    }

    ShownView shown;
    if (!shown.exposed())
        return 3;
    drawGLWidget* view = shown.view;
    int frames = 0;
    QObject::connect(view, &drawGLWidget::setWindowTime_signal, [&frames](SpiceDouble) { ++frames; });
    view->setTime_slot(182502300.0, 182502400.0, 60.0);
    view->isDrawShadow_slot(1);
    view->startAnimation();
    view->stepChanged_slot(60);
    view->stopAnimation();
    view->initializeFootprintsInfo_slot();
    view->drawFootprintsOnTarget_slot();
    view->viewMode_slot("geometryMode");
    std::printf("CHILD cl=%d devices=%d frames=%d\n", view->isCLReady ? 1 : 0, int(view->clDevices.size()), frames);
    std::fflush(stdout);
    return 0;
}

struct ChildResult
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out, err;
};

ChildResult runChildProcess(const QString& mode, const QStringList& env)
{
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : env)
        e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    child.setProcessEnvironment(e);
    child.start(QCoreApplication::applicationFilePath(), {childFlag, mode});
    ChildResult r;
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return r;
    }
    r.exitCode = child.exitCode();
    r.status = child.exitStatus();
    r.out = QString::fromLocal8Bit(child.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(child.readAllStandardError());
    return r;
}

} // namespace

class TestDrawGLWidgetStartup : public QObject
{
    Q_OBJECT

private slots:
    void startUp_data();
    void startUp();
    void samplePixels();
};

void TestDrawGLWidgetStartup::startUp_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("wantOut");
    QTest::addColumn<QString>("wantErr");

    // The machine's only OpenCL device is PoCL's CPU device, taken when the platform has no GPU.
    QTest::newRow("CPU device") << "plain" << QStringList() << 0 << "CHILD cl=1 devices=1 frames=" << "";
    // The ICD loader finds no platform in an empty vendor directory.
    QTest::newRow("no platform") << "plain" << QStringList{"OCL_ICD_VENDORS=@EMPTY@"} << 0
                                 << "No platform\n\nCHILD cl=0 devices=0 frames=" << "";
    // A platform that offers no device of any kind.
    QTest::newRow("no device") << "plain" << QStringList{"POCL_DEVICES=nonexistent"} << 0
                               << "CHILD cl=0 devices=0 frames=" << "No device.\n";
    QTest::newRow("missing kernel source") << "missing-source" << QStringList() << 1 << "Can't open file\n" << "";
    QTest::newRow("GL format not met") << "stereo" << QStringList() << 0
                                       << "The OpenGL display lacks stereo buffers\n" << "";
}

void TestDrawGLWidgetStartup::startUp()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, env);
    QFETCH(int, exitCode);
    QFETCH(QString, wantOut);
    QFETCH(QString, wantErr);

    QTemporaryDir emptyDir;
    QVERIFY(emptyDir.isValid());
    for (QString& kv : env)
        kv.replace("@EMPTY@", emptyDir.path());

    const ChildResult r = runChildProcess(mode, env);
    QCOMPARE(r.status, QProcess::NormalExit);
    QVERIFY2(r.exitCode == exitCode, qPrintable(QString("exit %1\nstdout:\n%2\nstderr:\n%3")
                                                    .arg(r.exitCode).arg(r.out, r.err)));
    QVERIFY2(r.out.contains(wantOut), qPrintable(r.out));
    QVERIFY2(r.err.contains(wantErr), qPrintable(r.err));
    if (exitCode == 0) {
        // The time slot, the shadow switch, the footprint reset and the mode
        // change drew (the step during the animation does not).
        const QString frames = r.out.section("frames=", 1).trimmed();
        QVERIFY2(frames.toInt() >= 4, qPrintable(r.out));
    }
}

void TestDrawGLWidgetStartup::samplePixels()
{
    drawGLWidget view;
    // The border walk: four legs of 479, one row above the 480-pixel window on top.
    QCOMPARE(view.fovSamples.size(), 1916);
    const struct
    {
        int index;
        QVector4D sample;
    } legEnds[] = {
        {0, {0, 481, 1, 1}},     {478, {478, 481, 1, 1}}, {479, {478, 480, 1, 1}},  {957, {478, 2, 1, 1}},
        {958, {479, 0, 1, 1}},   {1436, {1, 0, 1, 1}},    {1437, {1, 1, 1, 1}},     {1915, {1, 479, 1, 1}},
    };
    for (const auto& end : legEnds)
        QCOMPARE(view.fovSamples.at(end.index), end.sample);

    // The boresight block: columns 238..241 outer, rows 238..241 inner, y counted upwards.
    QCOMPARE(view.boresightSamples.size(), 16);
    QCOMPARE(view.boresightSamples.first(), QVector4D(238, 242, 2, 1));
    QCOMPARE(view.boresightSamples.at(1), QVector4D(238, 241, 2, 1));
    QCOMPARE(view.boresightSamples.at(4), QVector4D(239, 242, 2, 1));
    QCOMPARE(view.boresightSamples.last(), QVector4D(241, 239, 2, 1));
}

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], childFlag) == 0)
        return runChild(argc, argv, argv[2]);
    QApplication app(argc, argv);
    TestDrawGLWidgetStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_drawglwidget_startup.moc"
