// The view's OpenCL passes on the real Itokawa model at real Hayabusa epochs:
// footprints through the instruments' sample rays, the shadow pass, the
// passes without a model, and the reuse of PoCL's program cache.
#define GL_GLEXT_PROTOTYPES 1
#include "viewtestsupport.h"

#include "clkernelrig.h"

#include <QDir>
#include <QSet>
#include <QtTest>

#include <cmath>

using namespace viewtest;

namespace {

// Inside the AMICA slice; from about ET 182502410 on, the boresight meets the body.
constexpr SpiceDouble amicaEpoch = 182502450.0;

float codeOf(const QVector<QVector4D>& colours, int polygon) { return colours.at(3 * polygon).w(); }

// Polygons that some observation reached: every code but 0 (untouched) and 100 (shadow only).
QSet<int> observedPolygons(const QVector<QVector4D>& colours)
{
    QSet<int> out;
    for (int k = 0; 3 * k + 2 < colours.size(); ++k) {
        const float code = codeOf(colours, k);
        if (code != 0.0f && code != 100.0f)
            out.insert(k);
    }
    return out;
}

struct D3
{
    double x, y, z;
};
D3 d3(const QVector4D& v) { return {v.x(), v.y(), v.z()}; }
D3 sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double norm(D3 a) { return std::sqrt(dot(a, a)); }

// Nearest polygon whose front a ray meets, tested against every polygon in
// double precision: an answer that owes nothing to the sphere list.
QSet<int> bruteForceHits(const QVector<QVector4D>& vertices, const QVector<QVector4D>& starts,
                         const QVector<QVector4D>& directions)
{
    QSet<int> hits;
    for (int r = 0; r < starts.size(); ++r) {
        const D3 o = d3(starts.at(r)), d = d3(directions.at(r));
        int best = -1;
        double tmin = 1e300;
        for (int i = 0; i + 2 < vertices.size(); i += 3) {
            const D3 a = d3(vertices.at(i));
            const D3 e1 = sub(d3(vertices.at(i + 1)), a), e2 = sub(d3(vertices.at(i + 2)), a);
            const D3 p = cross(d, e2);
            const double det = dot(e1, p);
            if (det <= 0.0)
                continue;
            const D3 s = sub(o, a);
            const double u = dot(s, p) / det;
            if (u < 0.0 || u > 1.0)
                continue;
            const D3 q = cross(s, e1);
            const double v = dot(d, q) / det;
            if (v < 0.0 || u + v > 1.0)
                continue;
            const double t = dot(e2, q) / det;
            if (t > 0.0 && t < tmin) {
                tmin = t;
                best = i / 3;
            }
        }
        if (best >= 0)
            hits.insert(best);
    }
    return hits;
}

// Program entries of PoCL's kernel cache: <two letters>/<hash> folders.
QStringList cachedPrograms(const QString& root)
{
    QStringList out;
    const QDir dir(root);
    for (const QString& group : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& program : QDir(dir.filePath(group)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            out << group + "/" + program;
    return out;
}

} // namespace

class TestDrawGLWidgetGpu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void footprintsFollowTheInstrumentRays();
    void shadowPassUsesTheFramesSunAsADistantLight_data();
    void shadowPassUsesTheFramesSunAsADistantLight();
    void passesMarkWhatTheWholeListKernelsMark();
    void passesWithoutModelChangeNothing();
    void secondStartReusesCachedPrograms();

private:
    void loadDataSet();
    std::unique_ptr<ShownView> shown;
    drawGLWidget* view = nullptr;
};

void TestDrawGLWidgetGpu::initTestCase()
{
    registerSignalTypes();
    ignoreSpiceErrors();
}

void TestDrawGLWidgetGpu::init()
{
    kclear_c();
    shown.reset(new ShownView);
    QVERIFY(shown->exposed());
    view = shown->view;
    QVERIFY(view->isValid());
    QVERIFY2(view->isCLReady, "the passes need an OpenCL device");
}

void TestDrawGLWidgetGpu::cleanup()
{
    shown.reset();
    view = nullptr;
    kclear_c();
}

// The AMICA data set, the spacecraft with AMICA, and the Itokawa model, as a data-set load delivers them.
void TestDrawGLWidgetGpu::loadDataSet()
{
    loadHayabusaKernels();
    view->setSC_slot("HAYABUSA");
    view->setInst_slot("HAYABUSA_AMICA");
    view->setLoadTargetMTLFile_slot(dataPath(hayabusa::itokawaMtl));
    view->setLoadTargetModelFile_slot(dataPath(hayabusa::itokawaObj));
    QCOMPARE(view->targetModel.model.polygonNum, 49152);
    view->setTime_slot(amicaEpoch, amicaEpoch + 600, 60);
    QVERIFY(view->isPosValid && view->isAttitudeValid && view->isRotationValid);
}

void TestDrawGLWidgetGpu::footprintsFollowTheInstrumentRays()
{
    loadDataSet();
    const D3 kernelEye{view->eye[0], view->eye[1], view->eye[2]};
    const D3 kernelBoresight = d3(QVector4D(view->geoBoresight, 0));

    // From the kernels' position (about 9 km) the body lies wholly inside
    // AMICA's 5.8-degree field, so the border passes beside it. Moved to a
    // third of the distance on the same line of sight, with the same
    // attitude, the border crosses the body; the second pass from there
    // repeats the first.
    struct Pass
    {
        double scale;
        QSet<int> observed;
        D3 eye;
    } passes[] = {{1.0, {}, {}}, {0.3, {}, {}}, {0.3, {}, {}}};

    for (Pass& pass : passes) {
        view->setIsChangeVal_slot(pass.scale != 1.0);
        view->setInputPosAndAtt_slot(pass.scale * kernelEye.x, pass.scale * kernelEye.y, pass.scale * kernelEye.z,
                                     view->roll, view->pitch, view->yaw);
        pass.eye = {view->eye[0], view->eye[1], view->eye[2]};
        QVERIFY(norm(sub(pass.eye, D3{pass.scale * kernelEye.x, pass.scale * kernelEye.y,
                                      pass.scale * kernelEye.z})) < 1e-3);
        const D3 boresight = d3(QVector4D(view->geoBoresight, 0));
        QVERIFY(dot(boresight, kernelBoresight) / (norm(boresight) * norm(kernelBoresight)) > 0.9999);

        // Colours fresh from the file for each pass.
        view->initializeFootprintsInfo_slot();
        QCOMPARE(observedPolygons(readColours(view)).size(), 0);
        view->drawFootprintsOnTarget_slot();

        const QVector<QVector4D> colours = readColours(view);
        pass.observed = observedPolygons(colours);
        for (int k : pass.observed) {
            QCOMPARE(codeOf(colours, k), 1.0f);
            QCOMPARE(colours.at(3 * k + 2), QVector4D(0, 1, 0, 1));
        }

        // AMICA is of type "FOV": the border walk, cast from the eye along the
        // edges of the instrument's frustum round the boresight.
        QCOMPARE(view->rayStarts.size(), 1916);
        QCOMPARE(view->rayDirections.size(), 1916);
        // The instrument's frustum may run its vertical limits downwards.
        const double halfX = std::atan(1.0 / std::fabs(view->footprintProjection[0]));
        const double halfY = std::atan(1.0 / std::fabs(view->footprintProjection[5]));
        const double corner = std::atan(std::hypot(std::tan(halfX), std::tan(halfY)));
        QVERIFY(halfX > 0.04 && halfX < 0.06 && halfY > 0.04 && halfY < 0.06);
        for (int r = 0; r < view->rayStarts.size(); ++r) {
            QVERIFY(norm(sub(d3(view->rayStarts.at(r)), pass.eye)) < 1.0);
            const D3 d = d3(view->rayDirections.at(r));
            QVERIFY(std::fabs(norm(d) - 1.0) < 1e-5);
            const double angle = std::acos(std::min(1.0, dot(d, boresight) / norm(boresight)));
            QVERIFY2(angle > 0.98 * std::min(halfX, halfY) && angle < 1.01 * corner,
                     qPrintable(QString("ray %1 at %2 rad").arg(r).arg(angle)));
        }

        // The device's hits are those of every ray tested against every polygon;
        // a ray along an edge shared by two plates may pick either.
        const QSet<int> reference = bruteForceHits(view->rotatedVertices, view->rayStarts, view->rayDirections);
        const int differing = int((pass.observed - reference).size() + (reference - pass.observed).size());
        QVERIFY2(differing <= std::max(2, int(reference.size()) / 20),
                 qPrintable(QString("scale %1: device %2, reference %3, differing %4")
                                .arg(pass.scale)
                                .arg(pass.observed.size())
                                .arg(reference.size())
                                .arg(differing)));
    }

    QCOMPARE(passes[0].observed.size(), 0);
    QVERIFY2(passes[1].observed.size() > 50, qPrintable(QString::number(passes[1].observed.size())));
    QCOMPARE(passes[2].observed, passes[1].observed);

    // Every marked plate faces the spacecraft. Most lie on the near half of
    // the body; the elongated body, seen obliquely, shows part of its far
    // half too.
    const D3 eye = passes[1].eye;
    int nearHalf = 0;
    for (int k : passes[1].observed) {
        const QVector<QVector4D>& v = view->rotatedVertices;
        const D3 a = d3(v.at(3 * k)), b = d3(v.at(3 * k + 1)), c = d3(v.at(3 * k + 2));
        const D3 centroid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        const D3 outward = cross(sub(b, a), sub(c, a));
        QVERIFY(dot(outward, sub(eye, centroid)) > 0);
        nearHalf += dot(centroid, eye) > 0;
    }
    QVERIFY2(nearHalf > passes[1].observed.size() / 2,
             qPrintable(QString("%1 of %2").arg(nearHalf).arg(passes[1].observed.size())));

    // With the instrument's footprint switch off a pass casts no ray and marks nothing.
    view->initializeFootprintsInfo_slot();
    view->setIsDrawFootprint_signal("HAYABUSA_AMICA", 0);
    view->drawFootprintsOnTarget_slot();
    QVERIFY(view->rayStarts.isEmpty());
    QCOMPARE(observedPolygons(readColours(view)).size(), 0);
}

void TestDrawGLWidgetGpu::shadowPassUsesTheFramesSunAsADistantLight_data()
{
    QTest::addColumn<QVector<double>>("sunOverride");
    // In "HAYABUSA_HP" the Sun lies in the x-z plane.
    QTest::newRow("the epoch's Sun") << QVector<double>();
    // Every component of the same size: however far the Sun, the light stays distant.
    QTest::newRow("Sun off the axes") << QVector<double>{1.2e8, -1.1e8, 1.0e8};
}

void TestDrawGLWidgetGpu::shadowPassUsesTheFramesSunAsADistantLight()
{
    QFETCH(QVector<double>, sunOverride);
    loadDataSet();
    for (int i = 0; i < sunOverride.size(); ++i)
        view->sunPos[i] = sunOverride.at(i);
    // The GL light may still hold an earlier frame's Sun: make it plainly wrong.
    const D3 sun{view->sunPos[0], view->sunPos[1], view->sunPos[2]};
    QVERIFY(norm(sun) > 1e8);
    lightpos[0] = -lightpos[0];
    lightpos[1] = -lightpos[1];
    lightpos[2] = -lightpos[2];

    view->makeCurrent();
    view->calculateAffineTranslate();
    view->compBoundingSphere();
    QCOMPARE(view->targetModel.sphereVectors.size(), 513);
    QCOMPARE(view->targetModel.sphereVectors.at(0).w(), -1.0f);
    view->drawShadow();

    const QVector<QVector4D> colours = readColours(view);
    const QVector<QVector4D>& v = view->rotatedVertices;
    int away = 0, awayShadowed = 0, towards = 0, towardsLit = 0;
    for (int k = 0; 3 * k + 2 < v.size(); ++k) {
        const D3 a = d3(v.at(3 * k)), b = d3(v.at(3 * k + 1)), c = d3(v.at(3 * k + 2));
        const D3 outward = cross(sub(b, a), sub(c, a));
        const double cosine = dot(outward, sun) / (norm(outward) * norm(sun));
        const float code = codeOf(colours, k);
        QVERIFY(code == 0.0f || code == 100.0f);
        if (code == 100.0f)
            QCOMPARE(colours.at(3 * k + 1), QVector4D(0.1f, 0.1f, 0.1f, 100.0f));
        if (cosine < -0.02) {
            ++away;
            awayShadowed += code == 100.0f;
        } else if (cosine > 0.02) {
            ++towards;
            towardsLit += code == 0.0f;
        }
    }
    // Every plate turned from the Sun is dark; most turned to it are lit, a
    // few lying in the shadow of others.
    QVERIFY(away > 5000 && towards > 5000);
    QCOMPARE(awayShadowed, away);
    QVERIFY2(towardsLit > towards * 8 / 10, qPrintable(QString("%1 of %2 lit").arg(towardsLit).arg(towards)));
    QVERIFY(towardsLit < towards);

    // Sampled plates turned to the Sun are in shadow exactly when the ray from
    // their centre towards the Sun meets another plate (tested against every
    // plate in double precision); a ray grazing a plate's edge may go either way.
    const D3 toSun{sun.x / norm(sun), sun.y / norm(sun), sun.z / norm(sun)};
    int sampled = 0, disagree = 0, occludedSamples = 0;
    for (int k = 0; 3 * k + 2 < v.size(); k += 37) {
        const D3 a = d3(v.at(3 * k)), b = d3(v.at(3 * k + 1)), c = d3(v.at(3 * k + 2));
        const D3 outward = cross(sub(b, a), sub(c, a));
        if (dot(outward, toSun) / norm(outward) < 0.05)
            continue;
        const D3 centroid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        bool occluded = false;
        for (int j = 0; 3 * j + 2 < v.size() && !occluded; ++j) {
            if (j == k)
                continue;
            const D3 p0 = d3(v.at(3 * j));
            const D3 e1 = sub(d3(v.at(3 * j + 1)), p0), e2 = sub(d3(v.at(3 * j + 2)), p0);
            const D3 p = cross(toSun, e2);
            const double det = dot(e1, p);
            if (std::fabs(det) < 1e-15)
                continue;
            const D3 s = sub(centroid, p0);
            const double u = dot(s, p) / det;
            const D3 q = cross(s, e1);
            const double w = dot(toSun, q) / det;
            occluded = u >= 0 && u <= 1 && w >= 0 && u + w <= 1 && dot(e2, q) / det > 0;
        }
        ++sampled;
        occludedSamples += occluded;
        disagree += occluded != (codeOf(colours, k) == 100.0f);
    }
    QVERIFY(sampled > 200 && occludedSamples > 0);
    QVERIFY2(disagree <= sampled / 20, qPrintable(QString("%1 of %2 sampled plates disagree (%3 occluded)")
                                                      .arg(disagree)
                                                      .arg(sampled)
                                                      .arg(occludedSamples)));
}

// The view's passes walk the plates by sphere and keep the mesh on the
// device; the kernels they replaced walked the whole list. On the real model
// at a real epoch, from the same inputs, both give the same colour and state
// code on every vertex: a shadow pass, then a footprint pass over it.
void TestDrawGLWidgetGpu::passesMarkWhatTheWholeListKernelsMark()
{
    loadDataSet();
    ClKernelRig wholeList(":/reference/");
    QVERIFY2(wholeList.ok(), wholeList.error().c_str());
    // A third of the kernels' distance, where AMICA's border crosses the body.
    view->setIsChangeVal_slot(true);
    view->setInputPosAndAtt_slot(0.3 * view->eye[0], 0.3 * view->eye[1], 0.3 * view->eye[2], view->roll,
                                 view->pitch, view->yaw);
    view->initializeFootprintsInfo_slot();

    auto asFloat4 = [](const QVector<QVector4D>& list) {
        std::vector<hostkernels::Float4> out;
        for (const QVector4D& v : list)
            out.push_back({v.x(), v.y(), v.z(), v.w()});
        return out;
    };
    auto sameAs = [](const QVector<QVector4D>& colours, const std::vector<hostkernels::Float4>& reference) {
        int differing = 0;
        for (int k = 0; k < colours.size(); ++k)
            differing += colours.at(k) != QVector4D(reference[k].x, reference[k].y, reference[k].z, reference[k].w);
        return differing;
    };

    view->makeCurrent();
    view->calculateAffineTranslate();
    view->compBoundingSphere();
    const QVector<QVector4D> before = readColours(view);
    view->drawShadow();
    const QVector<QVector4D> shadowed = readColours(view);
    // The light as the pass places it: the frame's Sun, 1000 body radii away.
    float radius = 0.0f;
    for (const QVector4D& v : view->rotatedVertices)
        radius = std::max(radius, v.toVector3D().length());
    const QVector3D sun =
        QVector3D(float(view->sunPos[0]), float(view->sunPos[1]), float(view->sunPos[2])).normalized()
        * (1000.0f * radius);
    std::vector<hostkernels::Float4> reference = asFloat4(before);
    QVERIFY(wholeList.shadowing(asFloat4(view->rotatedVertices), asFloat4(view->targetModel.sphereVectors),
                                {sun.x(), sun.y(), sun.z(), 0.0f}, reference));
    int inShadow = 0;
    for (int k = 0; 3 * k < shadowed.size(); ++k)
        inShadow += codeOf(shadowed, k) == 100.0f;
    QVERIFY(inShadow > 10000);
    QCOMPARE(sameAs(shadowed, reference), 0);

    view->drawFootprintsOnTarget_slot();
    const QVector<QVector4D> observed = readColours(view);
    ClKernelRig::Detection job;
    job.vertex = asFloat4(view->rotatedVertices);
    job.spheres = asFloat4(view->targetModel.sphereVectors);
    job.start = asFloat4(view->rayStarts);
    job.direction = asFloat4(view->rayDirections);
    job.colors = asFloat4(shadowed);
    QVERIFY(wholeList.collisionDetection(job));
    QVERIFY(observedPolygons(observed).size() > 50);
    QCOMPARE(sameAs(observed, job.colors), 0);
}

void TestDrawGLWidgetGpu::passesWithoutModelChangeNothing()
{
    loadHayabusaKernels();
    view->setSC_slot("HAYABUSA");
    view->setInst_slot("HAYABUSA_AMICA");
    view->setTime_slot(amicaEpoch, amicaEpoch + 600, 60);
    QSignalSpy frames(view, SIGNAL(setWindowTime_signal(SpiceDouble)));

    view->drawFootprintsOnTarget_slot();
    QCOMPARE(frames.count(), 1);
    QVERIFY(view->rotatedVertices.isEmpty());
    view->drawShadow();
    QCOMPARE(view->compSubSCPolygon(), -1);
    view->isDrawShadow_slot(1);
    view->stepChanged_slot(60);
    QVERIFY(view->rotatedVertices.isEmpty());

    // An unknown sample set casts no ray.
    view->MygluUnProject("NoSuchSamples", view->savedModelview, view->footprintProjection, view->savedViewport);
    QVERIFY(view->rayStarts.isEmpty());
    QVERIFY(view->currentSamples.isEmpty());
}

void TestDrawGLWidgetGpu::secondStartReusesCachedPrograms()
{
    const QByteArray root = qgetenv("POCL_CACHE_DIR");
    if (root.isEmpty())
        QSKIP("POCL_CACHE_DIR is not set");
    // init() built the four programs once already.
    const QStringList before = cachedPrograms(QString::fromLocal8Bit(root));
    QVERIFY(before.size() >= 4);
    {
        drawGLWidget second;
        QVERIFY(second.isCLReady);
    }
    QCOMPARE(cachedPrograms(QString::fromLocal8Bit(root)), before);
}

QTEST_MAIN(TestDrawGLWidgetGpu)
#include "tst_drawglwidget_gpu.moc"
