// What the observation view draws: the target as the instrument sees it and
// from outside, the light from the Sun, the boresight lines, the overlaid
// captured image and the mouse and wheel control, on the real Hayabusa data.
#include "viewtestsupport.h"

#include "computeelements.h"

#include <GL/gl.h>

#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QSet>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

using namespace viewtest;

namespace {

// Inside the AMICA slice (SOURCES.md gives its ET window).
constexpr SpiceDouble amicaEpoch = 182502300.0;

// The target is the only grey in the picture that is not the white axis
// line or text: lit or not, its material keeps red, green and blue equal.
bool isTargetPixel(QRgb p)
{
    return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) > 0 && qRed(p) < 250;
}

struct TargetPixels
{
    int count = 0;
    QPointF centroid;
    double nearestToCentre = 1e9;
    double meanLeft = 0, meanRight = 0;
    // Where the light falls: the centroid of the pixels brighter than the
    // ambient-only grey, weighted by how much brighter, less the plain centroid.
    QPointF litShift;
};

TargetPixels targetPixels(const QImage& frame)
{
    TargetPixels t;
    double sx = 0, sy = 0;
    for (int y = 0; y < textTop; ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (isTargetPixel(frame.pixel(x, y))) {
                ++t.count;
                sx += x;
                sy += y;
                t.nearestToCentre = std::min(t.nearestToCentre, std::hypot(x - side / 2.0, y - side / 2.0));
            }
    if (t.count == 0)
        return t;
    t.centroid = QPointF(sx / t.count, sy / t.count);
    // Mean brightness of the target's halves left and right of its centroid.
    double sum[2] = {}, n[2] = {}, wx = 0, wy = 0, w = 0;
    for (int y = 0; y < textTop; ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = frame.pixel(x, y);
            if (!isTargetPixel(p))
                continue;
            const int h = x < t.centroid.x() ? 0 : 1;
            sum[h] += qRed(p), n[h] += 1;
            const double lit = std::max(0, qRed(p) - 70);
            wx += lit * x, wy += lit * y, w += lit;
        }
    t.meanLeft = sum[0] / std::max(1.0, n[0]);
    t.meanRight = sum[1] / std::max(1.0, n[1]);
    if (w > 0)
        t.litShift = QPointF(wx / w, wy / w) - t.centroid;
    return t;
}

// Window position (y down, as in the grabbed image) of a scene point under
// the matrices the last frame left loaded, or of `modelview` when given.
QPointF project(drawGLWidget* view, const SpiceDouble* p, const GLfloat* modelview = nullptr)
{
    view->makeCurrent();
    GLdouble mv[16], pr[16];
    GLint vp[4];
    if (modelview)
        std::copy(modelview, modelview + 16, mv);
    else
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    GLdouble wx = 0, wy = 0, wz = 0;
    gluProject(p[0], p[1], p[2], mv, pr, vp, &wx, &wy, &wz);
    return QPointF(wx, vp[3] - wy);
}

bool isBlue(QRgb p) { return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60; }
bool isYellow(QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 60; }

} // namespace

class TestDrawGLWidgetScene : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void fieldOfViewShowsTheTarget_data();
    void fieldOfViewShowsTheTarget();
    void lightComesFromTheSun_data();
    void lightComesFromTheSun();
    void geometryModeShowsTargetAndBoresight();
    void nirsLineFollowsItsBoresight();
    void overlayAddsTheCapturedRedChannel_data();
    void overlayAddsTheCapturedRedChannel();
    void mouseAndWheelSteerTheViews_data();
    void mouseAndWheelSteerTheViews();
    void textureIsProjectedFromTheImageEpoch();

private:
    QImage grab(const QString& name) { return grabFrame(view, name); }
    // What the mouse and the wheel change, as a view stands once shown.
    struct Steering
    {
        GLfloat rotX, rotY, rotZ, geoZoom, eyeOffset[3];
        GLboolean isChangeVal;
    };
    static bool sharesItsView();
    std::unique_ptr<ShownView> shown;
    drawGLWidget* view = nullptr;
    Steering fresh{};
    QByteArray sharedBy; // the function whose rows share the shown view
};

// The rows of the light and mouse cases only steer the view: each function's
// rows share one view and its model, and each row starts from the steering
// the view had when first shown. (Showing a new view and reading the 49,152
// plates again was most of each row's time.)
bool TestDrawGLWidgetScene::sharesItsView()
{
    const QLatin1String function(QTest::currentTestFunction());
    return function == QLatin1String("lightComesFromTheSun") || function == QLatin1String("mouseAndWheelSteerTheViews");
}

void TestDrawGLWidgetScene::initTestCase()
{
    registerSignalTypes();
    ignoreSpiceErrors();
}

void TestDrawGLWidgetScene::init()
{
    if (shown && sharesItsView() && sharedBy == QTest::currentTestFunction()) {
        view->rotX = fresh.rotX;
        view->rotY = fresh.rotY;
        view->rotZ = fresh.rotZ;
        view->geoZoom = fresh.geoZoom;
        std::copy(fresh.eyeOffset, fresh.eyeOffset + 3, view->eyeOffset);
        view->setIsChangeVal_slot(fresh.isChangeVal);
        return;
    }
    showHayabusaView(shown, view);
    if (QTest::currentTestFailed())
        return;
    view->setLoadTargetMTLFile_slot(dataPath(hayabusa::itokawaMtl));
    view->setLoadTargetModelFile_slot(dataPath(hayabusa::itokawaObj));
    QCOMPARE(view->targetModel.model.polygonNum, 49152);
    view->setTime_slot(amicaEpoch, amicaEpoch + 600, 60);
    QVERIFY(view->isPosValid && view->isAttitudeValid);
    fresh = {view->rotX, view->rotY, view->rotZ, view->geoZoom,
             {view->eyeOffset[0], view->eyeOffset[1], view->eyeOffset[2]}, view->isChangeVal};
    sharedBy = QTest::currentTestFunction();
}

void TestDrawGLWidgetScene::cleanup()
{
    // A failed row leaves its view behind, not to the next row.
    if (sharesItsView() && !QTest::currentTestFailed())
        return;
    shown.reset();
    view = nullptr;
    kclear_c();
}

void TestDrawGLWidgetScene::cleanupTestCase()
{
    shown.reset();
    kclear_c();
}

void TestDrawGLWidgetScene::fieldOfViewShowsTheTarget_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<double>("centroidTolerance");
    // Along the kernels' boresight the AMICA image has the asteroid just
    // above the centre; target pointing centres it.
    QTest::newRow("kernels") << "Get Data from SPICE Kernels" << 90.0;
    QTest::newRow("target pointing") << "Target Pointing" << 20.0;
}

void TestDrawGLWidgetScene::fieldOfViewShowsTheTarget()
{
    QFETCH(QString, mode);
    QFETCH(double, centroidTolerance);
    view->setMode_slot(mode);
    const QImage frame = grab(QString("scene_fov_%1.png").arg(QTest::currentDataTag()).replace(' ', '_'));
    const TargetPixels t = targetPixels(frame);

    // Itokawa (about 0.5 km) a few km away fills a good part of the narrow field.
    QVERIFY2(t.count > 5000, qPrintable(QString::number(t.count)));
    QVERIFY2(t.nearestToCentre < 30, qPrintable(QString::number(t.nearestToCentre)));
    const double offCentre = std::hypot(t.centroid.x() - side / 2.0, t.centroid.y() - side / 2.0);
    QVERIFY2(offCentre < centroidTolerance, qPrintable(QString::number(offCentre)));

    // The mesh is drawn where the geometry puts the target's centre.
    const QPointF centre = project(view, view->targetPos, view->savedModelview);
    const double fromCentre = std::hypot(t.centroid.x() - centre.x(), t.centroid.y() - centre.y());
    QVERIFY2(fromCentre < 25, qPrintable(QString("%1 at (%2, %3)").arg(fromCentre).arg(centre.x()).arg(centre.y())));

    // Phase is below a degree here: the side the camera sees is the lit one,
    // well above the ambient-only grey (about 60).
    QVERIFY(view->phaseAngle < 5.0);
    QVERIFY2(t.meanLeft > 120 && t.meanRight > 120, qPrintable(QString("%1 %2").arg(t.meanLeft).arg(t.meanRight)));

    // The centre diamond, about 10 pixels from the centre each way.
    int diamond = 0;
    for (int y = side / 2 - 12; y <= side / 2 + 12; ++y)
        for (int x = side / 2 - 12; x <= side / 2 + 12; ++x)
            diamond += isYellow(frame.pixel(x, y));
    QVERIFY2(diamond > 30, qPrintable(QString::number(diamond)));
    QVERIFY(!isYellow(frame.pixel(side / 2, side / 2)));
}

void TestDrawGLWidgetScene::lightComesFromTheSun_data()
{
    QTest::addColumn<float>("rotX");
    QTest::addColumn<float>("rotY");
    // The Sun is about +z of the scene here; turning the outside view a
    // quarter turn brings it to one side of the picture.
    QTest::newRow("sun to the right") << 0.0f << 90.0f;
    QTest::newRow("sun to the left") << 0.0f << -90.0f;
    QTest::newRow("sun below") << 90.0f << 0.0f;
    QTest::newRow("sun above") << -90.0f << 0.0f;
}

void TestDrawGLWidgetScene::lightComesFromTheSun()
{
    QFETCH(float, rotX);
    QFETCH(float, rotY);
    view->viewMode_slot("geometryMode");
    view->rotX = rotX;
    view->rotY = rotY;
    const QImage frame = grab(QString("scene_light_%1.png").arg(QTest::currentDataTag()).replace(' ', '_'));
    const TargetPixels t = targetPixels(frame);
    QVERIFY2(t.count > 1000, qPrintable(QString::number(t.count)));

    // Where the Sun lies in the picture: its direction from the target,
    // turned like the scene (the outside camera looks along -z, y up).
    QMatrix4x4 turn;
    turn.rotate(rotX, 1, 0, 0);
    turn.rotate(rotY, 0, 1, 0);
    const QVector3D sun = turn.map(QVector3D(float(view->sunPos[0] - view->targetPos[0]),
                                             float(view->sunPos[1] - view->targetPos[1]),
                                             float(view->sunPos[2] - view->targetPos[2]))
                                       .normalized());
    // The picture's y runs down.
    const QPointF towardsSun(sun.x(), -sun.y());
    const double shift = std::hypot(t.litShift.x(), t.litShift.y());
    const double alignment = QPointF::dotProduct(t.litShift, towardsSun) / std::max(1e-9, shift);
    const QString got = QString("lit side shifted (%1, %2), sun (%3, %4, %5)")
                            .arg(t.litShift.x()).arg(t.litShift.y()).arg(sun.x()).arg(sun.y()).arg(sun.z());
    QVERIFY2(std::hypot(sun.x(), sun.y()) > 0.9, qPrintable(got));
    QVERIFY2(shift > 5 && alignment > 0.8, qPrintable(got));
}

void TestDrawGLWidgetScene::geometryModeShowsTargetAndBoresight()
{
    QSignalSpy ill(view, SIGNAL(setWindowIll_signal(SpiceDouble, SpiceDouble, SpiceDouble, SpiceBoolean)));
    view->updateGL();
    const double phase = view->phaseAngle;
    view->viewMode_slot("geometryMode");
    // Far enough out to see the spacecraft a few km from the target.
    view->geoZoom = 40;
    view->setFOVLength_slot(0);
    const QImage plain = grab("scene_geo.png");
    const TargetPixels t = targetPixels(plain);

    // The outside camera looks at the target's centre.
    QVERIFY2(t.count > 100, qPrintable(QString::number(t.count)));
    QVERIFY2(std::hypot(t.centroid.x() - side / 2.0, t.centroid.y() - side / 2.0) < 15,
             qPrintable(QString("(%1, %2)").arg(t.centroid.x()).arg(t.centroid.y())));
    // A geometry frame repeats the illumination of the last field-of-view frame.
    QCOMPARE(view->phaseAngle, phase);
    QCOMPARE(ill.last().at(0).toDouble(), phase);

    // The yellow boresight line runs from the spacecraft ten km along the boresight.
    const SpiceDouble* eye = view->eye;
    const SpiceDouble end[3] = {eye[0] + 10 * view->geoBoresight.x(), eye[1] + 10 * view->geoBoresight.y(),
                                eye[2] + 10 * view->geoBoresight.z()};
    const QPointF a = project(view, eye), b = project(view, end);
    const QVector<QPoint> yellow = pixelsWhere(plain, isYellow);
    QVERIFY2(yellow.size() > 20, qPrintable(QString::number(yellow.size())));
    for (const QPoint& p : yellow)
        QVERIFY2(distanceToSegment(p, a, b) < 3,
                 qPrintable(QString("(%1, %2) off the boresight line").arg(p.x()).arg(p.y())));

    // With a FOV length the field's edges are drawn too, as solid lines.
    view->setFOVLength_slot(1);
    const QImage withFov = grab("scene_geo_fov.png");
    QVERIFY2(pixelsWhere(withFov, isYellow).size() > yellow.size() * 3 / 2,
             qPrintable(QString("%1 %2").arg(pixelsWhere(withFov, isYellow).size()).arg(yellow.size())));
}

void TestDrawGLWidgetScene::nirsLineFollowsItsBoresight()
{
    view->viewMode_slot("geometryMode");
    view->geoZoom = 40;
    QCOMPARE(pixelsWhere(grab("scene_geo_nonirs.png"), isBlue).size(), 0);

    // NIRS looks where AMICA does, so the yellow boresight line would hide
    // its line: the camera is kept (an unknown pointing mode) and the yellow
    // line shrunk to a point.
    view->setMode_slot("no such mode");
    view->geoBoresight = QVector3D();
    view->draw_NIRS_LINE_slot(true);
    const QImage frame = grab("scene_geo_nirs.png");

    // The NIRS boresight turned by the frame's angles, as the line uses it.
    SpiceDouble boresight[3], up[3], bounds[5][3];
    computeElements ce;
    ce.computeBoresightAndUpInstfromInput(view->frameName, -130200, view->roll, view->pitch, view->yaw, boresight,
                                          up, bounds);
    QVERIFY(ce.lastCallValid());
    const SpiceDouble* eye = view->eye;
    const SpiceDouble end[3] = {eye[0] + 10 * boresight[0], eye[1] + 10 * boresight[1], eye[2] + 10 * boresight[2]};
    const QPointF a = project(view, eye), b = project(view, end);

    const QVector<QPoint> blue = pixelsWhere(frame, isBlue);
    QVERIFY2(blue.size() > 20, qPrintable(QString::number(blue.size())));
    double reach = 0;
    for (const QPoint& p : blue) {
        QVERIFY2(distanceToSegment(p, a, b) < 3,
                 qPrintable(QString("(%1, %2) off the NIRS line (%3, %4)-(%5, %6)")
                                .arg(p.x()).arg(p.y()).arg(a.x()).arg(a.y()).arg(b.x()).arg(b.y())));
        reach = std::max(reach, std::hypot(p.x() - a.x(), p.y() - a.y()));
    }
    // It reaches past the target, most of its ten km.
    QVERIFY2(reach > 0.6 * std::hypot(b.x() - a.x(), b.y() - a.y()), qPrintable(QString::number(reach)));
}

void TestDrawGLWidgetScene::overlayAddsTheCapturedRedChannel_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("withImage");
    QTest::addColumn<bool>("laidOver");
    QTest::newRow("opened image") << "st_2458542208_v.png" << true << true;
    QTest::newRow("no image opened") << "" << true << false;
    QTest::newRow("nothing received") << "st_2458542208_v.png" << false << false;
}

void TestDrawGLWidgetScene::overlayAddsTheCapturedRedChannel()
{
    QFETCH(QString, path);
    QFETCH(bool, withImage);
    QFETCH(bool, laidOver);
    const QImage base = grab("scene_overlay_off.png");

    // Upper half (120, 200, 30), lower half black: only red 120 may reach the
    // view, on its upper half.
    QImage captured(side, side, QImage::Format_RGB32);
    captured.fill(Qt::black);
    for (int y = 0; y < side / 2; ++y)
        for (int x = 0; x < side; ++x)
            captured.setPixel(x, y, qRgb(120, 200, 30));
    view->openedImagePath = path;
    if (withImage)
        view->loadcontorImage_slot(captured, "nonFITS");
    view->drawOverlay_slot(1);
    const QImage over = grab(QString("scene_overlay_%1.png").arg(QTest::currentDataTag()).replace(' ', '_'));

    int changed = 0;
    for (int y = 0; y < textTop; ++y)
        for (int x = 0; x < side; ++x) {
            const QRgb b = base.pixel(x, y), o = over.pixel(x, y);
            const int wantRed = (laidOver && y < side / 2) ? std::min(255, qRed(b) + 120) : qRed(b);
            if (qRed(o) != wantRed || qGreen(o) != qGreen(b) || qBlue(o) != qBlue(b))
                QFAIL(qPrintable(QString("pixel (%1, %2): %3 over %4").arg(x).arg(y)
                                     .arg(QColor(o).name()).arg(QColor(b).name())));
            changed += o != b;
        }
    if (laidOver)
        QVERIFY(changed > side * side / 4);
}

void TestDrawGLWidgetScene::mouseAndWheelSteerTheViews_data()
{
    QTest::addColumn<QString>("viewMode");
    QTest::addColumn<QString>("pointing");
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<int>("wheel");
    QTest::addColumn<QVector<float>>("want"); // rotX, rotY, rotZ, geoZoom, eyeOffset z

    const QString geo = "geometryMode", fov = "fovMode", kernels = "Get Data from SPICE Kernels",
                  pointing = "Target Pointing";
    QTest::newRow("left drag across, geometry")
        << geo << kernels << int(Qt::LeftButton) << QPoint(0, 100) << QPoint(480, 100) << 0
        << QVector<float>{0, 180, 90, 0, 0};
    QTest::newRow("left drag half down, geometry")
        << geo << kernels << int(Qt::LeftButton) << QPoint(10, 0) << QPoint(10, 240) << 0
        << QVector<float>{90, 0, 45, 0, 0};
    QTest::newRow("right drag, geometry")
        << geo << kernels << int(Qt::RightButton) << QPoint(0, 0) << QPoint(480, 480) << 0
        << QVector<float>{0, 0, 0, 0, 0};
    QTest::newRow("left drag, field of view")
        << fov << kernels << int(Qt::LeftButton) << QPoint(0, 0) << QPoint(480, 480) << 0
        << QVector<float>{0, 0, 0, 0, 0};
    QTest::newRow("notch forward, geometry")
        << geo << kernels << 0 << QPoint() << QPoint() << 120 << QVector<float>{0, 0, 0, 1, 0};
    QTest::newRow("two notches back, geometry")
        << geo << kernels << 0 << QPoint() << QPoint() << -240 << QVector<float>{0, 0, 0, -2, 0};
    QTest::newRow("notch forward, target pointing")
        << fov << pointing << 0 << QPoint() << QPoint() << 120 << QVector<float>{0, 0, 0, 0, 0.001f};
    QTest::newRow("notch forward, kernels")
        << fov << kernels << 0 << QPoint() << QPoint() << 120 << QVector<float>{0, 0, 0, 0, 0};
}

void TestDrawGLWidgetScene::mouseAndWheelSteerTheViews()
{
    QFETCH(QString, viewMode);
    QFETCH(QString, pointing);
    QFETCH(int, button);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(int, wheel);
    QFETCH(QVector<float>, want);
    view->viewMode_slot(viewMode);
    view->setMode_slot(pointing);
    QSignalSpy frames(view, SIGNAL(setWindowTime_signal(SpiceDouble)));

    if (wheel == 0) {
        const Qt::MouseButton b = Qt::MouseButton(button);
        QMouseEvent press(QEvent::MouseButtonPress, from, b, b, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &press);
        QCOMPARE(view->lastMousePos, from);
        QCOMPARE(frames.count(), 0);
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, b, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        QCOMPARE(view->lastMousePos, to);
    } else {
        QWheelEvent turn(QPointF(240, 240), QPointF(240, 240), QPoint(), QPoint(0, wheel), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &turn);
    }
    // Every move and wheel turn redraws, whether it changed anything or not.
    QCOMPARE(frames.count(), 1);
    QCOMPARE(view->rotX, want[0]);
    QCOMPARE(view->rotY, want[1]);
    QCOMPARE(view->rotZ, want[2]);
    QCOMPARE(view->geoZoom, want[3]);
    QCOMPARE(view->eyeOffset[0], 0.0f);
    QCOMPARE(view->eyeOffset[2], want[4]);

    // The hand-set eye moves with the offset: one notch is one metre.
    if (want[4] != 0) {
        view->setIsChangeVal_slot(1);
        const SpiceDouble z = view->inputPos[2];
        view->updateGL();
        QCOMPARE(view->eye[2], z + double(want[4]));
    }
}

namespace {

// The quadrants of the texture picture, as it stands (row 0 at the top).
enum Quadrant { TopLeft, TopRight, BottomLeft, BottomRight, NoQuadrant };

QImage quadrantPicture()
{
    QImage picture(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool right = x >= 32, bottom = y >= 32;
            picture.setPixel(x, y, !bottom ? (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0))
                                           : (right ? qRgb(255, 255, 0) : qRgb(0, 0, 255)));
        }
    return picture;
}

// Which quadrant's colour a drawn pixel shows: the lit grey of the target
// times the texel keeps the texel's hue.
Quadrant quadrantShown(QRgb p)
{
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    if (r > 40 && g < 15 && b < 15)
        return TopLeft;
    if (g > 40 && r < 15 && b < 15)
        return TopRight;
    if (b > 40 && r < 15 && g < 15)
        return BottomLeft;
    if (r > 40 && g > 40 && b < 15 && std::abs(r - g) < 10)
        return BottomRight;
    return NoQuadrant;
}

} // namespace

void TestDrawGLWidgetScene::textureIsProjectedFromTheImageEpoch()
{
    const QImage picture = quadrantPicture();
    const QString path = artifactPath("scene_texture_source.png");
    QVERIFY(picture.save(path));

    // A time the toolkit cannot read changes nothing.
    view->setTime_slot(amicaEpoch + 100, amicaEpoch + 600, 60);
    const SpiceDouble eyeBefore[3] = {view->eye[0], view->eye[1], view->eye[2]};
    view->mapTexture_slot(path, "not a time");
    QCOMPARE(view->targetModel.model.texture, GLuint(0));
    QCOMPARE(view->eye[0], eyeBefore[0]);
    QCOMPARE(view->eye[2], eyeBefore[2]);

    // An epoch the kernels do not cover gives no camera: nothing is mapped,
    // and the view keeps the geometry of its own epoch (not mirrored or moved),
    // in the next frame too.
    const SpiceDouble scBefore[3] = {view->scPos[0], view->scPos[1], view->scPos[2]};
    const SpiceDouble sunBefore[3] = {view->sunPos[0], view->sunPos[1], view->sunPos[2]};
    view->mapTexture_slot(path, "2005-09-30T11:58:56");
    QCOMPARE(view->targetModel.model.texture, GLuint(0));
    view->updateGL();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(view->scPos[i], scBefore[i]);
        QCOMPARE(view->sunPos[i], sunBefore[i]);
        QCOMPARE(view->eye[i], scBefore[i]);
    }

    // The camera of the image's epoch, along the kernels' boresight.
    char utc[64] = {};
    et2utc_c(amicaEpoch, "ISOC", 6, sizeof utc, utc);
    view->mapTexture_slot(path, utc);
    QVERIFY(view->targetModel.model.texture != 0);
    SpiceDouble sun[3], earth[3], sc[3], target[3];
    computeElements ce;
    ce.computePos("HAYABUSA", "ITOKAWA", amicaEpoch, sun, earth, sc, target);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(std::fabs(view->eye[i] - sc[i]) < 1e-6);
        QVERIFY(std::fabs(view->eyeCenter[i] - (sc[i] + view->scBoresight[i])) < 1e-9);
    }
    view->makeCurrent();
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    QCOMPARE(matrixMode, GLint(GL_MODELVIEW));
    // The camera the picture is projected from, as a lookAt of our own.
    QMatrix4x4 lookAt;
    lookAt.lookAt(QVector3D(float(view->eye[0]), float(view->eye[1]), float(view->eye[2])),
                  QVector3D(float(view->eyeCenter[0]), float(view->eyeCenter[1]), float(view->eyeCenter[2])),
                  QVector3D(float(view->eyeUp[0]), float(view->eyeUp[1]), float(view->eyeUp[2])));
    const QImage frame = grab("scene_textured.png");

    // Every pixel of the target, taken back to the model's own coordinates
    // through the depth the frame left, must show the quadrant of the picture
    // its point projects to: the picture's centre on the camera's axis, its
    // top towards the camera's up and its left towards the camera's left.
    view->makeCurrent();
    QVector<GLfloat> depth(side * side);
    glReadPixels(0, 0, side, side, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    std::copy(view->savedModelview, view->savedModelview + 16, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const QMatrix4x4 toModel = view->modelMatrix.inverted();
    int checked = 0, agreeing = 0;
    QSet<int> quadrantsSeen;
    for (int y = 0; y < textTop; ++y)
        for (int x = 0; x < side; ++x) {
            const GLfloat z = depth[(side - 1 - y) * side + x];
            if (z >= 1.0f || (std::abs(x - side / 2) < 15 && std::abs(y - side / 2) < 15))
                continue;
            GLdouble px = 0, py = 0, pz = 0;
            gluUnProject(x + 0.5, side - 1 - y + 0.5, z, modelview, projection, viewport, &px, &py, &pz);
            const QVector3D scene(float(px - view->targetPos[0]), float(py - view->targetPos[1]),
                                  float(pz - view->targetPos[2]));
            const QVector3D camera = lookAt.map(toModel.map(scene));
            const float s = 0.5f + camera.x(), t = 0.5f + camera.y();
            // Away from the quadrants' borders, where the texels blend.
            if (std::abs(s - 0.5f) < 0.03f || std::abs(t - 0.5f) < 0.03f || s < 0.03f || s > 0.97f || t < 0.03f
                || t > 0.97f)
                continue;
            const Quadrant want = t > 0.5f ? (s < 0.5f ? TopLeft : TopRight) : (s < 0.5f ? BottomLeft : BottomRight);
            ++checked;
            agreeing += quadrantShown(frame.pixel(x, y)) == want;
            quadrantsSeen.insert(want);
        }
    QVERIFY2(checked > 5000, qPrintable(QString::number(checked)));
    QVERIFY2(quadrantsSeen.size() >= 2, qPrintable(QString::number(quadrantsSeen.size())));
    QVERIFY2(agreeing > checked * 95 / 100, qPrintable(QString("%1 of %2").arg(agreeing).arg(checked)));

    view->clearTexture_slot();
    QCOMPARE(view->targetModel.model.texture, GLuint(0));
}

QTEST_MAIN(TestDrawGLWidgetScene)
#include "tst_drawglwidget_scene.moc"
