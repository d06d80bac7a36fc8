// The observation view's frames, time handling and catalogue slots, on a shown
// view with the real Hayabusa kernels.
#include "viewtestsupport.h"

#include "computeelements.h"

#include <GL/gl.h>

#include <QSignalSpy>
#include <QTimerEvent>
#include <QtTest>

#include <QSet>

#include <cmath>

using namespace viewtest;

namespace {

// Inside the AMICA and NIRS slices (SOURCES.md gives their ET windows).
constexpr SpiceDouble amicaEpoch = 182502300.0;
constexpr SpiceDouble amicaEpoch2 = 182502900.0;
constexpr SpiceDouble nirsEpoch = 180485900.0;
// Covered by de405s.bsp but by no Hayabusa slice.
constexpr SpiceDouble uncoveredEpoch = 100000000.0;

// The read-outs a frame at `et` should send, computed with the geometry
// helper directly in the order a frame computes them.
struct Expected
{
    SpiceDouble scPos[3], roll, pitch, yaw, targetDistance, earthAU, phase, incidence, emission;
    SpiceBoolean found;
    bool valid;
};

Expected expectedAt(SpiceDouble et)
{
    Expected e{};
    computeElements ce;
    SpiceDouble sun[3], earth[3], target[3], boresight[3], up[3];
    ce.computePos("HAYABUSA", "ITOKAWA", et, sun, earth, e.scPos, target);
    e.valid = ce.lastCallValid();
    ce.computeAttitude(-130102, "HAYABUSA_HP", et, boresight, up, &e.roll, &e.pitch, &e.yaw);
    e.valid = e.valid && ce.lastCallValid();
    e.targetDistance = ce.computeDistance(e.scPos, target);
    convrt_c(ce.computeDistance(e.scPos, earth), "KM", "AU", &e.earthAU);
    ce.computeIllum("HAYABUSA", -130102, et, "ITOKAWA", &e.phase, &e.incidence, &e.emission, &e.found);
    e.valid = e.valid && ce.lastCallValid();
    return e;
}

struct Spies
{
    QSignalSpy time, posAtt, targetDistance, earthDistance, ill;
    explicit Spies(drawGLWidget* v)
        : time(v, SIGNAL(setWindowTime_signal(SpiceDouble)))
        , posAtt(v, SIGNAL(setWindowPosAndAtt_signal(SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble,
                                                     SpiceDouble, SpiceDouble)))
        , targetDistance(v, SIGNAL(setWindowDisTargettoSC_signal(SpiceDouble)))
        , earthDistance(v, SIGNAL(setWindowDisEarthtoSC_signal(SpiceDouble)))
        , ill(v, SIGNAL(setWindowIll_signal(SpiceDouble, SpiceDouble, SpiceDouble, SpiceBoolean)))
    {
    }
    void clear()
    {
        time.clear();
        posAtt.clear();
        targetDistance.clear();
        earthDistance.clear();
        ill.clear();
    }
};

double arg(const QSignalSpy& spy, int i) { return spy.last().at(i).toDouble(); }

// The projection matrix a frame left loaded.
QVector<GLdouble> frameProjection(drawGLWidget* view)
{
    view->makeCurrent();
    QVector<GLdouble> m(16);
    glGetDoublev(GL_PROJECTION_MATRIX, m.data());
    return m;
}

QVector<GLdouble> frustumMatrix(double l, double r, double b, double t, double n, double f)
{
    // glFrustum's matrix, column-major.
    return {2 * n / (r - l), 0, 0, 0, 0, 2 * n / (t - b), 0, 0, (r + l) / (r - l), (t + b) / (t - b),
            -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
}

void compareMatrices(const QVector<GLdouble>& got, const QVector<GLdouble>& want)
{
    for (int i = 0; i < 16; ++i) {
        // GL keeps the matrix in single precision.
        const double tolerance = 1e-6 * std::max(1.0, std::fabs(want[i]));
        QVERIFY2(std::fabs(got[i] - want[i]) <= tolerance,
                 qPrintable(QString("element %1: %2 != %3").arg(i).arg(got[i]).arg(want[i])));
    }
}

} // namespace

class TestDrawGLWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void frameSendsReadoutsOfItsEpoch_data();
    void frameSendsReadoutsOfItsEpoch();
    void framesWithoutKernelsSendOnlyTheEpoch();
    void handSetStateSuppressesPositionReadout();
    void setTimeStoresAndRedraws_data();
    void setTimeStoresAndRedraws();
    void timerTickAdvancesUntilTheEnd();
    void stepMovesEpochAndRedrawsOnlyWhenStill();
    void frustumFollowsRegisteredInstrument();
    void instrumentsAreRegisteredOnce();
    void footprintSwitchReachesCurrentSpacecraft();
    void shadowSwitchCycle();
    void targetModelArrivesThroughSlots();

private:
    std::unique_ptr<ShownView> shown;
    drawGLWidget* view = nullptr;
};

void TestDrawGLWidget::initTestCase()
{
    registerSignalTypes();
    ignoreSpiceErrors();
}

void TestDrawGLWidget::init()
{
    kclear_c();
    shown.reset(new ShownView);
    QVERIFY(shown->exposed());
    view = shown->view;
    QVERIFY(view->isValid());
}

void TestDrawGLWidget::cleanup()
{
    shown.reset();
    view = nullptr;
    kclear_c();
}

void TestDrawGLWidget::frameSendsReadoutsOfItsEpoch_data()
{
    QTest::addColumn<QVector<double>>("epochs");
    QTest::newRow("AMICA slice") << QVector<double>{amicaEpoch};
    QTest::newRow("NIRS slice") << QVector<double>{nirsEpoch};
    QTest::newRow("covered, uncovered, covered again") << QVector<double>{amicaEpoch, uncoveredEpoch, amicaEpoch2};
    QTest::newRow("uncovered first") << QVector<double>{uncoveredEpoch, nirsEpoch, uncoveredEpoch};
}

void TestDrawGLWidget::frameSendsReadoutsOfItsEpoch()
{
    QFETCH(QVector<double>, epochs);
    loadHayabusaKernels();
    view->setSC_slot("HAYABUSA");
    Spies spies(view);

    SpiceDouble end = 182600000.0;
    for (double et : epochs) {
        spies.clear();
        view->setTime_slot(et, end, 60.0);
        end += 1.0; // a new range each time, so that the epoch is always set
        QCOMPARE(view->currentET, et);

        // The epoch itself is always sent.
        QVERIFY(spies.time.count() >= 1);
        QCOMPARE(arg(spies.time, 0), et);

        const Expected e = expectedAt(et);
        QCOMPARE(e.valid, et != uncoveredEpoch);
        if (!e.valid) {
            // Outside the kernels nothing may be sent as this epoch's geometry.
            QCOMPARE(spies.posAtt.count(), 0);
            QCOMPARE(spies.targetDistance.count(), 0);
            QCOMPARE(spies.earthDistance.count(), 0);
            QCOMPARE(spies.ill.count(), 0);
            continue;
        }
        QVERIFY(spies.posAtt.count() >= 1);
        QCOMPARE(arg(spies.posAtt, 0), e.scPos[0]);
        QCOMPARE(arg(spies.posAtt, 1), e.scPos[1]);
        QCOMPARE(arg(spies.posAtt, 2), e.scPos[2]);
        QCOMPARE(arg(spies.posAtt, 3), e.roll);
        QCOMPARE(arg(spies.posAtt, 4), e.pitch);
        QCOMPARE(arg(spies.posAtt, 5), e.yaw);
        QVERIFY(spies.targetDistance.count() >= 1);
        QCOMPARE(arg(spies.targetDistance, 0), e.targetDistance);
        QVERIFY(spies.earthDistance.count() >= 1);
        QCOMPARE(arg(spies.earthDistance, 0), e.earthAU);
        QVERIFY(spies.ill.count() >= 1);
        QCOMPARE(arg(spies.ill, 0), e.phase);
        QCOMPARE(arg(spies.ill, 1), e.incidence);
        QCOMPARE(arg(spies.ill, 2), e.emission);
        QCOMPARE(spies.ill.last().at(3).toInt(), e.found);

        // The data set puts Hayabusa a few km from Itokawa, the Earth about
        // 2 AU away (2005), and in the AMICA image the camera on the asteroid.
        QVERIFY(e.targetDistance > 1.0 && e.targetDistance < 100.0);
        QVERIFY(e.earthAU > 1.0 && e.earthAU < 3.0);
        if (et == amicaEpoch || et == amicaEpoch2)
            QCOMPARE(e.found, 1);
    }
}

void TestDrawGLWidget::framesWithoutKernelsSendOnlyTheEpoch()
{
    view->setSC_slot("HAYABUSA");
    Spies spies(view);
    view->setTime_slot(amicaEpoch, amicaEpoch + 600, 60);
    QCOMPARE(spies.time.count(), 1);
    QCOMPARE(arg(spies.time, 0), amicaEpoch);
    QCOMPARE(spies.posAtt.count(), 0);
    QCOMPARE(spies.targetDistance.count(), 0);
    QCOMPARE(spies.earthDistance.count(), 0);
    QCOMPARE(spies.ill.count(), 0);

    // Geometry mode takes the same way.
    view->viewMode_slot("geometryMode");
    QCOMPARE(spies.time.count(), 2);
    QCOMPARE(spies.posAtt.count(), 0);
    QCOMPARE(spies.ill.count(), 0);
}

void TestDrawGLWidget::handSetStateSuppressesPositionReadout()
{
    loadHayabusaKernels();
    view->setSC_slot("HAYABUSA");
    view->setTime_slot(amicaEpoch, amicaEpoch + 600, 60);
    Spies spies(view);
    view->setIsChangeVal_slot(1);
    QVERIFY(spies.time.count() >= 1);
    QCOMPARE(spies.posAtt.count(), 0);
    QVERIFY(spies.targetDistance.count() >= 1);
    QVERIFY(spies.earthDistance.count() >= 1);
    QVERIFY(spies.ill.count() >= 1);

    // The hand-set state starts from the kernels' state of the epoch.
    const Expected e = expectedAt(amicaEpoch);
    QCOMPARE(view->inputPos[0], e.scPos[0]);
    QCOMPARE(view->inputPos[2], e.scPos[2]);
    QCOMPARE(arg(spies.targetDistance, 0), e.targetDistance);

    // During an animation the position read-out is sent again.
    spies.clear();
    view->isAnimating = 1;
    view->updateGL();
    view->isAnimating = 0;
    QCOMPARE(spies.posAtt.count(), 1);
}

void TestDrawGLWidget::setTimeStoresAndRedraws_data()
{
    // The view holds (1000, 2000, 60) with the epoch stepped on to 1010.
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("wantStart");
    QTest::addColumn<double>("wantEnd");
    QTest::addColumn<double>("wantStep");
    QTest::addColumn<double>("wantCurrent");
    QTest::addColumn<bool>("redraws");
    QTest::newRow("step only") << 1000.0 << 2000.0 << 30.0 << 1000.0 << 2000.0 << 30.0 << 1010.0 << false;
    QTest::newRow("end only") << 1000.0 << 3000.0 << 60.0 << 1000.0 << 3000.0 << 60.0 << 1010.0 << false;
    QTest::newRow("start only") << 1500.0 << 2000.0 << 60.0 << 1500.0 << 2000.0 << 60.0 << 1500.0 << true;
    QTest::newRow("nothing new") << 1000.0 << 2000.0 << 60.0 << 1000.0 << 2000.0 << 60.0 << 1000.0 << true;
    QTest::newRow("end and step") << 1000.0 << 2500.0 << 10.0 << 1000.0 << 2500.0 << 10.0 << 1000.0 << true;
    QTest::newRow("all three") << 500.0 << 900.0 << 5.0 << 500.0 << 900.0 << 5.0 << 500.0 << true;
}

void TestDrawGLWidget::setTimeStoresAndRedraws()
{
    QFETCH(double, start);
    QFETCH(double, end);
    QFETCH(double, step);
    QFETCH(double, wantStart);
    QFETCH(double, wantEnd);
    QFETCH(double, wantStep);
    QFETCH(double, wantCurrent);
    QFETCH(bool, redraws);

    view->setTime_slot(1000, 2000, 60);
    view->stepChanged_slot(10);
    QCOMPARE(view->currentET, 1010.0);

    QSignalSpy frames(view, SIGNAL(setWindowTime_signal(SpiceDouble)));
    view->setTime_slot(start, end, step);
    QCOMPARE(view->startET, wantStart);
    QCOMPARE(view->endET, wantEnd);
    QCOMPARE(view->timeStep, wantStep);
    QCOMPARE(view->currentET, wantCurrent);
    QCOMPARE(frames.count(), redraws ? 1 : 0);
    if (redraws)
        QCOMPARE(arg(frames, 0), wantCurrent);
}

void TestDrawGLWidget::timerTickAdvancesUntilTheEnd()
{
    // The form stops the view's animation when it finishes.
    connect(view, SIGNAL(finishedAnim_signal()), view, SLOT(stopAnimation()));
    QSignalSpy finished(view, SIGNAL(finishedAnim_signal()));
    QSignalSpy frames(view, SIGNAL(setWindowTime_signal(SpiceDouble)));

    view->setTime_slot(1000, 1100, 60);
    view->startAnimation();
    QVERIFY(view->animTimer->isActive());
    QCOMPARE(int(view->isAnimating), 1);
    frames.clear();

    QTimerEvent tick(view->animTimer->timerId());
    QCoreApplication::sendEvent(view, &tick);
    QCOMPARE(view->currentET, 1060.0);
    QCOMPARE(view->lastET, 1060.0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(frames.count(), 1);

    // 1060 < 1100: one more step, only up to the end.
    QCoreApplication::sendEvent(view, &tick);
    QCOMPARE(view->currentET, 1100.0);
    QCOMPARE(finished.count(), 0);

    // At the end the epoch stays, the animation ends and the frame is drawn.
    QCoreApplication::sendEvent(view, &tick);
    QCOMPARE(view->currentET, 1100.0);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(int(view->isAnimating), 0);
    QVERIFY(!view->animTimer->isActive());
    QCOMPARE(frames.count(), 3);
}

void TestDrawGLWidget::stepMovesEpochAndRedrawsOnlyWhenStill()
{
    view->setTime_slot(1000, 5000, 60);
    view->eyeOffset[2] = 0.5f;
    view->isShadowDone = 1;
    view->isRestoreShadow = 1;
    view->isShadowRestored = 1;
    QSignalSpy frames(view, SIGNAL(setWindowTime_signal(SpiceDouble)));

    view->stepChanged_slot(-30);
    QCOMPARE(view->currentET, 970.0);
    QCOMPARE(frames.count(), 1);
    QCOMPARE(view->eyeOffset[2], 0.0f);
    QCOMPARE(int(view->isShadowDone), 0);
    QCOMPARE(int(view->isRestoreShadow), 0);
    QCOMPARE(int(view->isShadowRestored), 0);

    view->startAnimation();
    view->stepChanged_slot(100);
    QCOMPARE(view->currentET, 1070.0);
    QCOMPARE(frames.count(), 1);
    view->stopAnimation();
    QVERIFY(!view->animTimer->isActive());
}

void TestDrawGLWidget::frustumFollowsRegisteredInstrument()
{
    // No catalogue entry: the default frustum.
    view->updateGL();
    compareMatrices(frameProjection(view), frustumMatrix(-0.006144, 0.006144, -0.006144, 0.006144, 0.1204711614, 1000));

    // An entry without instruments still gives the default frustum.
    loadHayabusaKernels();
    view->setSC_slot("HAYABUSA");
    view->updateGL();
    compareMatrices(frameProjection(view), frustumMatrix(-0.006144, 0.006144, -0.006144, 0.006144, 0.1204711614, 1000));

    // Registered: corners 1 and 0 give left and right, corners 2 and 3 bottom and top.
    view->setInst_slot("HAYABUSA_AMICA");
    QCOMPARE(view->spacecrafts.size(), 1);
    QCOMPARE(view->spacecrafts[0].getRegisteredInstNum(), 1);
    SpiceDouble c[4][3];
    const SpiceDouble focal = view->spacecrafts[0].getForcalLengthAndBoundaryCorners("HAYABUSA_AMICA", c);
    QVERIFY(focal > 0);
    view->updateGL();
    compareMatrices(frameProjection(view), frustumMatrix(c[1][0], c[0][0], c[2][0], c[3][0], focal, 1000));
}

void TestDrawGLWidget::instrumentsAreRegisteredOnce()
{
    loadHayabusaKernels();
    QSignalSpy announced(view, SIGNAL(setInstrumentsParameters_signal(QString, QString, QString, QString, QString,
                                                                      QColor)));
    QSignalSpy frames(view, SIGNAL(setWindowTime_signal(SpiceDouble)));

    // Without a catalogue entry nothing is registered.
    view->setSC_slot("HAYABUSA");
    view->scName = "NO_SUCH_SC";
    view->setInst_slot("HAYABUSA_AMICA");
    QCOMPARE(announced.count(), 0);
    view->scName = "HAYABUSA";
    QCOMPARE(view->scIdText, QString("-130"));

    view->setInst_slot("HAYABUSA_AMICA");
    QCOMPARE(announced.count(), 1);
    const QList<QVariant> amica = announced.last();
    QCOMPARE(amica.at(0).toString(), QString("HAYABUSA_AMICA"));
    QCOMPARE(amica.at(1).toString(), QString("-130102"));
    QCOMPARE(amica.at(2).toString(), QString("FOV"));
    QVERIFY(amica.at(3).toString().toDouble() > 0.01);
    QCOMPARE(amica.at(4).toString(), QString("Red"));
    QCOMPARE(amica.at(5).value<QColor>(), QColor(Qt::red));

    // Again: only a redraw.
    const int framesBefore = frames.count();
    view->setInst_slot("HAYABUSA_AMICA");
    QCOMPARE(announced.count(), 1);
    QCOMPARE(frames.count(), framesBefore + 1);

    // A name without an id is never registered, but becomes the current instrument.
    view->setInst_slot("NO_SUCH_CAMERA");
    QCOMPARE(announced.count(), 1);
    QCOMPARE(view->instName, QString("NO_SUCH_CAMERA"));
    QCOMPARE(view->instId, -130102);

    // A list for the spacecraft registers what is new and keeps the current instrument.
    view->sendInstruments_slot("HAYABUSA", {"HAYABUSA_AMICA", "HAYABUSA_NIRS", "NO_SUCH_CAMERA"});
    QCOMPARE(announced.count(), 2);
    QCOMPARE(announced.last().at(0).toString(), QString("HAYABUSA_NIRS"));
    QCOMPARE(announced.last().at(4).toString(), QString("Green"));
    QCOMPARE(view->spacecrafts[0].getRegisteredInstNum(), 2);
    QCOMPARE(view->instName, QString("NO_SUCH_CAMERA"));

    // A second spacecraft name gets its own entry; the same name does not.
    view->setSC_slot("HAYABUSA");
    view->setSC_slot("NO_SUCH_SC");
    QCOMPARE(view->spacecrafts.size(), 2);
    QVERIFY(view->scIdText.isEmpty());
}

void TestDrawGLWidget::footprintSwitchReachesCurrentSpacecraft()
{
    loadHayabusaKernels();
    view->setSC_slot("HAYABUSA");
    view->setInst_slot("HAYABUSA_AMICA");
    QCOMPARE(view->spacecrafts[0].instruments[0].getIsDrawFootprint(), 1);
    view->setIsDrawFootprint_signal("HAYABUSA_AMICA", 0);
    QCOMPARE(view->spacecrafts[0].instruments[0].getIsDrawFootprint(), 0);

    // No entry for the current spacecraft: nothing happens.
    view->scName = "NO_SUCH_SC";
    view->setIsDrawFootprint_signal("HAYABUSA_AMICA", 1);
    QCOMPARE(view->spacecrafts[0].instruments[0].getIsDrawFootprint(), 0);
}

namespace {

// Plates by the colour they show (their first vertex's rgb): the material's
// grey of the model file (Kd 0.6), the shadow's dark grey, the footprint's green.
enum class Shown { Material, Shadow, Footprint, Other };

Shown shownAs(const QVector<QVector4D>& colours, int plate)
{
    const QVector3D rgb = colours.at(3 * plate).toVector3D();
    const auto near = [&rgb](float r, float g, float b) { return (rgb - QVector3D(r, g, b)).length() < 1e-5f; };
    if (near(0.6f, 0.6f, 0.6f))
        return Shown::Material;
    if (near(0.1f, 0.1f, 0.1f))
        return Shown::Shadow;
    if (near(0.0f, 1.0f, 0.0f))
        return Shown::Footprint;
    return Shown::Other;
}

QSet<int> platesShownAs(const QVector<QVector4D>& colours, Shown kind)
{
    QSet<int> plates;
    for (int k = 0; 3 * k + 2 < colours.size(); ++k)
        if (shownAs(colours, k) == kind)
            plates.insert(k);
    return plates;
}

} // namespace

void TestDrawGLWidget::shadowSwitchCycle()
{
    // The Itokawa model at an AMICA epoch where the boresight meets the body.
    constexpr SpiceDouble observedEpoch = 182502450.0;
    loadHayabusaKernels();
    view->setSC_slot("HAYABUSA");
    view->setInst_slot("HAYABUSA_AMICA");
    view->setLoadTargetMTLFile_slot(dataPath(hayabusa::itokawaMtl));
    view->setLoadTargetModelFile_slot(dataPath(hayabusa::itokawaObj));
    const int plates = view->targetModel.model.polygonNum;
    QCOMPARE(plates, 49152);
    QVERIFY2(view->isCLReady, "the passes need an OpenCL device");
    view->setTime_slot(observedEpoch, observedEpoch + 600, 60);
    QCOMPARE(int(view->isShadowDone), 0);
    QCOMPARE(platesShownAs(readColours(view), Shown::Material).size(), plates);

    // A footprint first: the plates AMICA observes turn green. From the
    // kernels' 9 km the body lies wholly inside the field, so the camera is
    // set by hand at a third of that distance, where the border crosses it.
    const SpiceDouble eye[3] = {view->eye[0], view->eye[1], view->eye[2]};
    view->setIsChangeVal_slot(1);
    view->setInputPosAndAtt_slot(0.3 * eye[0], 0.3 * eye[1], 0.3 * eye[2], view->roll, view->pitch, view->yaw);
    view->drawFootprintsOnTarget_slot();
    const QSet<int> observed = platesShownAs(readColours(view), Shown::Footprint);
    QVERIFY2(observed.size() > 100, qPrintable(QString::number(observed.size())));
    // Back to the kernels' state, a minute on: a new epoch for the shadow.
    view->setIsChangeVal_slot(0);
    view->stepChanged_slot(60);
    QCOMPARE(platesShownAs(readColours(view), Shown::Footprint), observed);

    // Switched on at a new epoch: the next frame runs the shadow pass. Plates
    // turn dark where the Sun does not reach; observed plates it reaches keep their green.
    view->isDrawShadow_slot(1);
    QCOMPARE(int(view->isShadowDone), 1);
    QCOMPARE(int(view->isRestoreShadow), 0);
    const QVector<QVector4D> shadowed = readColours(view);
    const QSet<int> dark = platesShownAs(shadowed, Shown::Shadow);
    const QSet<int> stillGreen = platesShownAs(shadowed, Shown::Footprint);
    QVERIFY2(dark.size() > plates / 10, qPrintable(QString::number(dark.size())));
    QVERIFY(stillGreen.size() > 0);
    QVERIFY(stillGreen - observed == QSet<int>());
    QCOMPARE(platesShownAs(shadowed, Shown::Other).size(), 0);
    const QSet<int> darkened = dark - observed; // shadow alone

    // Off: the shadow goes and the material shows again; the footprint stays.
    view->isDrawShadow_slot(0);
    const QVector<QVector4D> off = readColours(view);
    for (int k : darkened)
        QVERIFY2(shownAs(off, k) == Shown::Material, qPrintable(QString("plate %1").arg(k)));
    QCOMPARE(platesShownAs(off, Shown::Footprint), stillGreen);

    // On again while that pass still holds: one frame puts the recorded
    // shadow back, plate for plate as the pass left it.
    view->isDrawShadow_slot(1);
    QCOMPARE(int(view->isRestoreShadow), 1);
    QCOMPARE(int(view->isShadowRestored), 1);
    const QVector<QVector4D> restored = readColours(view);
    for (int k = 0; k < plates; ++k)
        QVERIFY2(restored.at(3 * k).toVector3D() == shadowed.at(3 * k).toVector3D(),
                 qPrintable(QString("plate %1").arg(k)));

    // A footprint reset with the shadow on is served by the next frame: the
    // observations are dropped, the shadow stays.
    view->initializeFootprintsInfo_slot();
    QCOMPARE(int(view->isInitFootprints), 0);
    QCOMPARE(int(view->isShadowDone), 1);
    const QVector<QVector4D> reset = readColours(view);
    QCOMPARE(platesShownAs(reset, Shown::Footprint).size(), 0);
    QCOMPARE(platesShownAs(reset, Shown::Other).size(), 0);
    QVERIFY(darkened - platesShownAs(reset, Shown::Shadow) == QSet<int>());
    // Each observed plate shows what it would without the observation: dark
    // where the pass shadowed it, the material where it was lit.
    for (int k : observed) {
        const Shown want = shownAs(shadowed, k) == Shown::Shadow ? Shown::Shadow : Shown::Material;
        QVERIFY2(shownAs(reset, k) == want, qPrintable(QString("plate %1").arg(k)));
    }

    // A step makes the shadow stale again: the step's frame runs the pass for the new epoch.
    view->stepChanged_slot(60);
    QCOMPARE(int(view->isShadowRestored), 0);
    QCOMPARE(int(view->isShadowDone), 1);
    QVERIFY(platesShownAs(readColours(view), Shown::Shadow).size() > plates / 10);
}

void TestDrawGLWidget::targetModelArrivesThroughSlots()
{
    // The mesh is read and uploaded once both files of the pair have arrived.
    QSignalSpy resolution(view, SIGNAL(getResolution_signal(QString)));
    view->setLoadTargetMTLFile_slot(dataPath(hayabusa::itokawaMtl));
    view->getResolutionOfModel_slot();
    QCOMPARE(resolution.last().at(0).toString(), QString("0"));
    view->setLoadTargetModelFile_slot(dataPath(hayabusa::itokawaObj));
    view->getResolutionOfModel_slot();
    QCOMPARE(resolution.last().at(0).toString(), QString("49152"));
    QVERIFY(view->targetModel.model.colorBuffer != 0);

    // The database window borrows this very model.
    QCOMPARE(view->getTargetModel_slot(), &view->targetModel);

    // Frames with the model loaded still draw and report.
    QSignalSpy frames(view, SIGNAL(setWindowTime_signal(SpiceDouble)));
    view->setTime_slot(amicaEpoch, amicaEpoch + 60, 60);
    view->viewMode_slot("geometryMode");
    QCOMPARE(frames.count(), 2);
}

QTEST_MAIN(TestDrawGLWidget)
#include "tst_drawglwidget.moc"
