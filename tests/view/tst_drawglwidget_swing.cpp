// The swing scan as the observation view runs it: in the two swing pointing
// modes only, once per epoch, and with the footprint camera of every step
// while an animation draws footprints.
#include "viewtestsupport.h"

#include <QSignalSpy>
#include <QTemporaryFile>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <unistd.h>

using namespace viewtest;

namespace {

// Inside the AMICA slices (SOURCES.md gives their ET windows).
constexpr SpiceDouble amicaEpoch = 182502300.0;

const QString kernelSwing = "Swing Instrument(SPICE Kernels)";
const QString pointingSwing = "Swing Instrument(Target Pointing)";

// Period 60 s with the up/down axis only, 6 degrees a period in [-5, 5];
// the step is 10 s, so a frame makes six sub-steps of 1 degree.
void setUpDownScan(drawGLWidget* view)
{
    view->setSwingParameters_slot(60, -5, 5, 6, 0, 0, 0, 0, 0, 0);
}

// The lines `run` prints on standard output.
template <typename Run>
QStringList printedBy(Run run)
{
    QTemporaryFile capture;
    if (!capture.open())
        return {"(standard output not captured)"};
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(capture.handle(), STDOUT_FILENO);
    run();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    capture.seek(0);
    return QString::fromLocal8Bit(capture.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestDrawGLWidgetSwing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerSignalTypes();
        ignoreSpiceErrors();
    }

    void init()
    {
        kclear_c();
        shown.reset(new ShownView);
        QVERIFY(shown->exposed());
        view = shown->view;
        QVERIFY(view->isValid());
    }

    void cleanup()
    {
        shown.reset();
        view = nullptr;
        kclear_c();
    }

    void parametersRecentreAndKeepDirections();
    void scanRunsOnlyInSwingModes_data();
    void scanRunsOnlyInSwingModes();
    void scanMovesOncePerEpoch();
    void footprintCameraFollowsEveryStepOfAnAnimation_data();
    void footprintCameraFollowsEveryStepOfAnAnimation();

private:
    std::unique_ptr<ShownView> shown;
    drawGLWidget* view = nullptr;
};

void TestDrawGLWidgetSwing::parametersRecentreAndKeepDirections()
{
    view->swingUDDirection = "Down";
    view->swingLRDirection = "Left";
    view->swingRotDirection = "CW";
    QSignalSpy frames(view, SIGNAL(setWindowTime_signal(SpiceDouble)));
    view->setSwingParameters_slot(30, -4, 2, 1.5, 10, 20, 2.5, -90, 0, 3.5);
    QCOMPARE(view->swingPeriod, 30.0);
    const double got[] = {view->swingUDMin,  view->swingUDMax,  view->swingUDRate,  view->swingLRMin,
                          view->swingLRMax,  view->swingLRRate, view->swingRotMin,  view->swingRotMax,
                          view->swingRotRate, view->swingUDOffset, view->swingLROffset, view->swingRotOffset};
    const double want[] = {-4, 2, 1.5, 10, 20, 2.5, -90, 0, 3.5, -1, 15, -45};
    for (int i = 0; i < 12; ++i)
        QCOMPARE(got[i], want[i]);
    QCOMPARE(view->swingUDDirection, QString("Down"));
    QCOMPARE(view->swingLRDirection, QString("Left"));
    QCOMPARE(view->swingRotDirection, QString("CW"));
    QCOMPARE(frames.count(), 0); // no redraw
}

void TestDrawGLWidgetSwing::scanRunsOnlyInSwingModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("viewMode");
    QTest::addColumn<double>("roll");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<double>("yaw");
    QTest::addColumn<double>("offset");

    // Without kernels the target stays at the origin, so target pointing from
    // the swing mode's eye (0, 0, 4) or (0, 0, 3) gives roll 0, pitch 0 and
    // yaw 179.9 before the scan adds 1 + 2 + 3 + 4 + 5 + 5 = 20 to the roll.
    QTest::newRow("swing, target pointing, camera view") << pointingSwing << "fovMode" << 20.0 << 0.0 << 179.9 << 5.0;
    QTest::newRow("swing, target pointing, outside view")
        << pointingSwing << "geometryMode" << 20.0 << 0.0 << 179.9 << 5.0;
    // Plain target pointing runs no scan.
    QTest::newRow("target pointing") << "Target Pointing" << "fovMode" << 0.0 << 0.0 << 179.9 << 0.0;
}

void TestDrawGLWidgetSwing::scanRunsOnlyInSwingModes()
{
    QFETCH(QString, mode);
    QFETCH(QString, viewMode);
    QFETCH(double, roll);
    QFETCH(double, pitch);
    QFETCH(double, yaw);
    QFETCH(double, offset);

    view->setTime_slot(1000, 5000, 10);
    setUpDownScan(view);
    view->viewMode_slot(viewMode);
    view->setMode_slot(mode);
    QCOMPARE(view->roll, roll);
    QCOMPARE(view->pitch, pitch);
    QCOMPARE(view->yaw, yaw);
    QCOMPARE(view->swingUDOffset, offset);
}

void TestDrawGLWidgetSwing::scanMovesOncePerEpoch()
{
    view->setTime_slot(1000, 5000, 10);
    setUpDownScan(view);
    QCOMPARE(printedBy([&] { view->setMode_slot(pointingSwing); }), QStringList{"To down"});
    QCOMPARE(view->roll, 20.0);
    QCOMPARE(view->swingUDOffset, 5.0);
    QCOMPARE(view->swingUDDirection, QString("Down"));

    // Repaints at the same epoch (an exposed window, a draw switch) point the
    // instrument where the epoch's move left it.
    const QStringList repaints = printedBy([&] {
        view->updateGL();
        view->drawSunVec_slot(0);
    });
    QCOMPARE(repaints, QStringList{});
    QCOMPARE(view->roll, 20.0);
    QCOMPARE(view->swingUDOffset, 5.0);

    // A new epoch moves it on: 4, 3, 2, 1, 0, -1 going down; roll 9.
    QCOMPARE(printedBy([&] { view->stepChanged_slot(10); }), (QStringList{"Down", "Down", "Down", "Down", "Down", "Down"}));
    QCOMPARE(view->currentET, 1010.0);
    QCOMPARE(view->roll, 9.0);
    QCOMPARE(view->swingUDOffset, -1.0);
    view->updateGL();
    QCOMPARE(view->roll, 9.0);

    // New parameters start again from the centre at the next frame, whatever
    // the epoch. From 0 going down by 1 in [-2, 2]: -1, -2, -3 -> -2 "Up",
    // -1, 0, 1; roll -1 - 2 - 2 - 1 + 0 + 1 = -5.
    view->setSwingParameters_slot(60, -2, 2, 6, 0, 0, 0, 0, 0, 0);
    QCOMPARE(printedBy([&] { view->updateGL(); }), (QStringList{"Down", "Down", "Down", "To up"}));
    QCOMPARE(view->roll, -5.0);
    QCOMPARE(view->swingUDOffset, 1.0);
    QCOMPARE(view->swingUDDirection, QString("Up"));
}

void TestDrawGLWidgetSwing::footprintCameraFollowsEveryStepOfAnAnimation_data()
{
    QTest::addColumn<bool>("autoDraw");
    QTest::addColumn<bool>("animating");
    QTest::addColumn<QVector<double>>("addedRolls");

    // The frame's own footprint request comes first, at the kernels' roll;
    // then one per sub-step at the roll the scan has reached.
    QTest::newRow("automatic footprints while animating") << true << true
                                                           << QVector<double>{0, 1, 3, 6, 10, 15, 20};
    QTest::newRow("automatic footprints, still view") << true << false << QVector<double>{};
    QTest::newRow("animating without automatic footprints") << false << true << QVector<double>{};
}

void TestDrawGLWidgetSwing::footprintCameraFollowsEveryStepOfAnAnimation()
{
    QFETCH(bool, autoDraw);
    QFETCH(bool, animating);
    QFETCH(QVector<double>, addedRolls);

    loadHayabusaKernels();
    view->setSC_slot("HAYABUSA");
    view->setTime_slot(amicaEpoch, amicaEpoch + 600, 10);
    // The kernels' roll of the epoch, as the plain pointing mode reports it.
    const double kernelRoll = view->roll;
    QVERIFY(kernelRoll != 0.0);

    setUpDownScan(view);
    view->setAutoDrawFootprintsDuringScan_slot(autoDraw);
    view->isAnimating = animating;

    QVector<double> rolls;
    QVector<bool> lookingAlongKernelBoresight;
    connect(view, &drawGLWidget::drawFootprints_signal, view, [&] {
        rolls << view->roll - kernelRoll;
        bool along = true;
        for (int i = 0; i < 3; ++i)
            along = along && qFuzzyCompare(view->eyeCenter[i] - view->eye[i] + 1.0, view->scBoresight[i] + 1.0);
        lookingAlongKernelBoresight << along;
    });
    view->setMode_slot(kernelSwing);
    view->isAnimating = 0;

    QCOMPARE(rolls.size(), addedRolls.size());
    for (int i = 0; i < rolls.size(); ++i) {
        QVERIFY2(std::fabs(rolls[i] - addedRolls[i]) < 1e-9,
                 qPrintable(QString("request %1: %2 != %3").arg(i).arg(rolls[i]).arg(addedRolls[i])));
        if (i > 0)
            QVERIFY2(lookingAlongKernelBoresight[i], qPrintable(QString("request %1").arg(i)));
    }
    QVERIFY(std::fabs(view->roll - kernelRoll - 20.0) < 1e-9);
}

QTEST_MAIN(TestDrawGLWidgetSwing)
#include "tst_drawglwidget_swing.moc"
