// What the outside view draws besides the target: the Sun and Earth
// direction lines and the spacecraft model in the attitude of the epoch, on
// the real Hayabusa data. Expected pictures are worked out from the toolkit's
// own positions and rotation and a camera of our own, independently of the
// view's code; only the projection is read back from GL.
#include "viewtestsupport.h"

#include <GL/gl.h>

#include <QFile>
#include <QMatrix4x4>
#include <QPainter>
#include <QTemporaryDir>
#include <QVector3D>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace viewtest;

namespace {

// Inside the AMICA slice (SOURCES.md gives its ET window).
constexpr SpiceDouble amicaEpoch = 182502300.0;
constexpr double degPerRad = 57.29577951308232;

// Where the toolkit puts things at an epoch, in the scene: "HAYABUSA_HP"
// about the target turned half a turn about z (x and y negated).
struct Truth
{
    QVector3D sun, earth, craft;
    double roll = 0, pitch = 0, yaw = 0;
};

QVector3D scenePosition(const char* body, SpiceDouble et)
{
    SpiceDouble p[3] = {}, lt = 0;
    spkpos_c(body, et, "HAYABUSA_HP", "NONE", "ITOKAWA", p, &lt);
    return QVector3D(float(-p[0]), float(-p[1]), float(p[2]));
}

Truth truthAt(SpiceDouble et)
{
    Truth t;
    t.sun = scenePosition("SUN", et);
    t.earth = scenePosition("EARTH", et);
    t.craft = scenePosition("HAYABUSA", et);
    // The attitude angles of the AMICA frame in the view frame: the rotation
    // split about x, y, z, the x angle folded about 180 and the z angle less 90.
    SpiceDouble r[3][3], a3 = 0, a2 = 0, a1 = 0;
    pxform_c("HAYABUSA_AMICA", "HAYABUSA_HP", et, r);
    m2eul_c(r, 1, 2, 3, &a3, &a2, &a1);
    const double x = -degPerRad * a3;
    t.roll = x >= 0 ? 180 - x : -(180 + x);
    t.pitch = -degPerRad * a2;
    t.yaw = -degPerRad * a1 - 90;
    return t;
}

// The outside camera: ten km (plus the zoom) up z looking at the target,
// y up, the scene turned by the mouse angles about x, then y, then z.
QMatrix4x4 outsideCamera(float geoZoom, float rotX, float rotY, float rotZ)
{
    QMatrix4x4 m;
    m.lookAt(QVector3D(0, 0, 10 + geoZoom), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
    m.rotate(rotX, 1, 0, 0);
    m.rotate(rotY, 0, 1, 0);
    m.rotate(rotZ, 0, 0, 1);
    return m;
}

// The projection the last frame left loaded.
QMatrix4x4 frameProjection(drawGLWidget* view)
{
    view->makeCurrent();
    GLfloat p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    return QMatrix4x4(p).transposed(); // GL's values are column by column
}

// Picture position (y down) of a scene point; `behind` when it lies behind the camera.
QPointF onPicture(const QMatrix4x4& clip, const QVector3D& p, bool* behind = nullptr)
{
    const QVector4D c = clip * QVector4D(p, 1.0f);
    if (behind)
        *behind = c.w() <= 0;
    return QPointF((c.x() / c.w() + 1) * side / 2, side - (c.y() / c.w() + 1) * side / 2);
}

bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }
bool isGreen(QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; }
// The test spacecraft is magenta: lit or not, red and blue stay equal and green nil.
bool isCraft(QRgb p) { return qRed(p) > 15 && std::abs(qRed(p) - qBlue(p)) < 8 && qGreen(p) < 8; }

// An L-shaped spacecraft of two bars meeting at the model's origin: a long
// one along the model's +x and a short one along its +y, both 0.3 thick.
struct Box
{
    QVector3D low, high;
};
const Box craftBars[] = {{{0, -0.15f, -0.15f}, {4, 0.15f, 0.15f}}, {{-0.15f, 0, -0.15f}, {0.15f, 2, 0.15f}}};

// The bars' triangles, outward faces counter-clockwise.
QVector<QVector<QVector3D>> craftTriangles()
{
    QVector<QVector<QVector3D>> out;
    for (const Box& b : craftBars) {
        auto corner = [&](int i) {
            return QVector3D(i & 1 ? b.high.x() : b.low.x(), i & 2 ? b.high.y() : b.low.y(),
                             i & 4 ? b.high.z() : b.low.z());
        };
        // Each face's corners counter-clockwise seen from outside.
        const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& f : faces) {
            out.append({corner(f[0]), corner(f[1]), corner(f[2])});
            out.append({corner(f[0]), corner(f[2]), corner(f[3])});
        }
    }
    return out;
}

bool writeCraft(const QString& obj, const QString& mtl)
{
    QFile m(mtl), o(obj);
    if (!m.open(QIODevice::WriteOnly) || !o.open(QIODevice::WriteOnly))
        return false;
    m.write("newmtl hull\nKa 1 0 1\nKd 1 0 1\nKs 0 0 0\n");
    QByteArray text = "mtllib craft.mtl\n";
    const QVector<QVector<QVector3D>> triangles = craftTriangles();
    for (const auto& t : triangles)
        for (const QVector3D& v : t)
            text += QByteArray("v ") + QByteArray::number(v.x()) + " " + QByteArray::number(v.y()) + " "
                    + QByteArray::number(v.z()) + "\n";
    for (const auto& t : triangles) {
        const QVector3D n = QVector3D::normal(t[0], t[1], t[2]);
        text += "vn " + QByteArray::number(n.x()) + " " + QByteArray::number(n.y()) + " " + QByteArray::number(n.z())
                + "\n";
    }
    text += "usemtl hull\n";
    for (int i = 0; i < triangles.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        text += "f";
        for (int k = 1; k <= 3; ++k)
            text += " " + QByteArray::number(3 * i + k) + "//" + n;
        text += "\n";
    }
    return o.write(text) == text.size();
}

} // namespace

class TestDrawGLWidgetOutside : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void directionLinesPointAtTheSunAndTheEarth_data();
    void directionLinesPointAtTheSunAndTheEarth();
    void spacecraftModelTakesTheAttitude_data();
    void spacecraftModelTakesTheAttitude();

private:
    QImage grab(const QString& name) { return grabFrame(view, name); }
    std::unique_ptr<ShownView> shown;
    drawGLWidget* view = nullptr;
};

void TestDrawGLWidgetOutside::initTestCase()
{
    registerSignalTypes();
    ignoreSpiceErrors();
}

void TestDrawGLWidgetOutside::init()
{
    showHayabusaView(shown, view);
    if (QTest::currentTestFailed())
        return;
    view->setTime_slot(amicaEpoch, amicaEpoch + 600, 60);
    QVERIFY(view->isPosValid && view->isAttitudeValid);
    view->viewMode_slot("geometryMode");
    view->setFOVLength_slot(0);
}

void TestDrawGLWidgetOutside::cleanup()
{
    shown.reset();
    view = nullptr;
    kclear_c();
}

void TestDrawGLWidgetOutside::directionLinesPointAtTheSunAndTheEarth_data()
{
    QTest::addColumn<float>("rotX");
    // The frame's z points at the Earth and the Sun lies some ten degrees
    // from it towards -x of the scene: a quarter turn about x shows the x-z
    // plane, the Earth straight up or down the picture and the Sun beside it.
    QTest::newRow("z up the picture") << -90.0f;
    QTest::newRow("z down the picture") << 90.0f;
}

void TestDrawGLWidgetOutside::directionLinesPointAtTheSunAndTheEarth()
{
    QFETCH(float, rotX);
    view->geoZoom = 40;
    view->rotX = rotX;
    const QImage frame = grab(QString("outside_lines_%1.png").arg(QTest::currentDataTag()).replace(' ', '_'));
    const QMatrix4x4 clip = frameProjection(view) * outsideCamera(view->geoZoom, rotX, 0, 0);
    const Truth truth = truthAt(amicaEpoch);

    struct Line
    {
        const char* name;
        QVector3D towards;
        bool (*colour)(QRgb);
    };
    const Line lines[] = {{"Sun (red)", truth.sun, isRed}, {"Earth (green)", truth.earth, isGreen}};
    for (const Line& line : lines) {
        // From the target's centre towards the body, far past the picture's edge.
        const QPointF a = onPicture(clip, QVector3D(0, 0, 0));
        bool behind = false;
        const QPointF b = onPicture(clip, 40.0f * line.towards.normalized(), &behind);
        QVERIFY(!behind);
        const QVector<QPoint> drawn = pixelsWhere(frame, line.colour);
        QVERIFY2(drawn.size() > 50, qPrintable(QString("%1: %2 pixels").arg(line.name).arg(drawn.size())));
        double reach = 0;
        for (const QPoint& p : drawn) {
            QVERIFY2(distanceToSegment(p, a, b) < 3,
                     qPrintable(QString("%1: (%2, %3) off the line (%4, %5)-(%6, %7)")
                                    .arg(line.name).arg(p.x()).arg(p.y()).arg(a.x()).arg(a.y()).arg(b.x())
                                    .arg(b.y())));
            reach = std::max(reach, std::hypot(p.x() - a.x(), p.y() - a.y()));
        }
        // It runs out to the picture's edge (or to the read-out text).
        QVERIFY2(reach > 140, qPrintable(QString("%1 reaches %2 pixels").arg(line.name).arg(reach)));
    }
}

void TestDrawGLWidgetOutside::spacecraftModelTakesTheAttitude_data()
{
    QTest::addColumn<float>("rotX");
    QTest::addColumn<bool>("handSet");
    // The AMICA frame's attitude here is mostly a turn of some nine degrees
    // about y, which shows as a turn in the picture when the camera looks
    // along y; the hand-set attitude turns a good deal about all three axes.
    QTest::newRow("kernels, looking along y") << -90.0f << false;
    QTest::newRow("kernels, looking down z") << 0.0f << false;
    QTest::newRow("hand-set, looking along y") << -90.0f << true;
    QTest::newRow("hand-set, looking down z") << 0.0f << true;
}

void TestDrawGLWidgetOutside::spacecraftModelTakesTheAttitude()
{
    QFETCH(float, rotX);
    QFETCH(bool, handSet);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString obj = dir.filePath("craft.obj"), mtl = dir.filePath("craft.mtl");
    QVERIFY(writeCraft(obj, mtl));
    view->makeCurrent();
    view->setLoadSCMTLFile_slot(mtl);
    view->setLoadSCModelFile_slot(obj);
    QVERIFY(view->scModel.model.vertices.size() > 0);
    view->drawSunVec_slot(false);
    view->drawEarthVec_slot(false);

    Truth truth = truthAt(amicaEpoch);
    if (handSet) {
        view->setIsChangeVal_slot(1);
        truth.craft = QVector3D(-1.5f, 0.5f, 4.0f);
        truth.roll = 150;
        truth.pitch = 30;
        truth.yaw = -60;
        view->setInputPosAndAtt_slot(truth.craft.x(), truth.craft.y(), truth.craft.z(), truth.roll, truth.pitch,
                                     truth.yaw);
    }

    // Far enough out to see the spacecraft, some nine km from the target.
    view->geoZoom = 250;
    view->rotX = rotX;
    const QImage frame = grab(QString("outside_craft_%1.png").arg(QTest::currentDataTag()).replace(' ', '_').replace(",", ""));

    // The model's pose: at the spacecraft, turned by roll about x, pitch
    // about y and yaw about z, the model itself half a turn about z and a
    // quarter turn about x and scaled by 1.5.
    QMatrix4x4 pose;
    pose.translate(truth.craft);
    pose.rotate(float(truth.roll), 1, 0, 0);
    pose.rotate(float(truth.pitch), 0, 1, 0);
    pose.rotate(float(truth.yaw), 0, 0, 1);
    pose.scale(1.5f);
    pose.rotate(180, 0, 0, 1);
    pose.rotate(90, 1, 0, 0);
    const QMatrix4x4 clip = frameProjection(view) * outsideCamera(view->geoZoom, rotX, 0, 0) * pose;

    QImage expected(side, side, QImage::Format_RGB32);
    expected.fill(Qt::black);
    {
        QPainter painter(&expected);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        for (const auto& t : craftTriangles()) {
            QPolygonF polygon;
            for (const QVector3D& v : t)
                polygon << onPicture(clip, v);
            painter.drawPolygon(polygon);
        }
    }
    expected.save(artifactPath(
        QString("outside_craft_%1_expected.png").arg(QTest::currentDataTag()).replace(' ', '_').replace(",", "")));

    // Drawn and expected shapes must cover each other, but for a pixel's
    // rounding along their edges.
    auto near = [](const QImage& image, int x, int y, bool (*test)(QRgb)) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < side && py < side && test(image.pixel(px, py)))
                    return true;
            }
        return false;
    };
    auto isExpected = [](QRgb p) { return qRed(p) > 128; };
    int drawn = 0, drawnOutside = 0, wanted = 0, wantedMissing = 0;
    for (int y = 0; y < textTop; ++y)
        for (int x = 0; x < side; ++x) {
            if (isCraft(frame.pixel(x, y))) {
                ++drawn;
                drawnOutside += !near(expected, x, y, isExpected);
            }
            if (isExpected(expected.pixel(x, y))) {
                ++wanted;
                wantedMissing += !near(frame, x, y, isCraft);
            }
        }
    const QString got = QString("%1 drawn (%2 outside the expected shape), %3 expected (%4 not drawn)")
                            .arg(drawn).arg(drawnOutside).arg(wanted).arg(wantedMissing);
    QVERIFY2(wanted > 1000, qPrintable(got));
    QVERIFY2(drawnOutside < drawn / 50 && wantedMissing < wanted / 50, qPrintable(got));
}

QTEST_MAIN(TestDrawGLWidgetOutside)
#include "tst_drawglwidget_outside.moc"
