// Image coverage: which plates an image shows, checked against a brute-force
// reference that tests every plate's ray against every plate with its own
// ray-triangle test, on DSKs written here, the small real Phobos DSK and a
// coarse copy of the Itokawa shape under the real Hayabusa kernels; the
// field-of-view decision on worked examples; and the two header readers.
#include "imagecoverage.h"
#include "observationstore.h"
#include "spicetoolkit.h"

#include "../support/hayabusadata.h"
#include "../support/testdsk.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <CCfits/CCfits>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join("; ").toStdString() << ']'; }

namespace {

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The reference: a plate is seen when its own normal (from its vertices)
// points to the spacecraft's side of the plane through the target's centre
// (dot product with the spacecraft's position vector above zero), when its
// centroid passes `inView`, when the spacecraft lies on the outer side of the
// plate's own plane, and when the ray from its centroid toward the spacecraft
// enters no other plate through that plate's outer side (Moller-Trumbore over
// every plate, no spatial index).
template <class InView>
QVector<int> bruteForce(const testdsk::Mesh& mesh, const Vec& sc, InView inView)
{
    const size_t n = mesh.plates.size();
    std::vector<std::array<Vec, 3>> tri(n);
    std::vector<Vec> normal(n), centroid(n);
    for (size_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k)
            tri[i][size_t(k)] = mesh.vertices[size_t(mesh.plates[i][size_t(k)] - 1)];
        normal[i] = cross(sub(tri[i][1], tri[i][0]), sub(tri[i][2], tri[i][0]));
        for (int a = 0; a < 3; ++a)
            centroid[i][size_t(a)] = (tri[i][0][size_t(a)] + tri[i][1][size_t(a)] + tri[i][2][size_t(a)]) / 3.0;
    }
    QVector<int> seen;
    for (size_t p = 0; p < n; ++p) {
        if (dot(normal[p], sc) <= 0 || !inView(centroid[p]))
            continue;
        const Vec o = centroid[p];
        const Vec d = sub(sc, o);
        // The spacecraft behind the plate's own plane: its back is turned.
        bool hidden = dot(d, normal[p]) <= 0;
        for (size_t q = 0; q < n && !hidden; ++q) {
            if (q == p || dot(d, normal[q]) > 0)
                continue; // met from inside: not an entry into the body
            const Vec e1 = sub(tri[q][1], tri[q][0]);
            const Vec e2 = sub(tri[q][2], tri[q][0]);
            const Vec pv = cross(d, e2);
            const double det = dot(e1, pv);
            if (std::fabs(det) < 1e-300)
                continue;
            const Vec tv = sub(o, tri[q][0]);
            const double u = dot(tv, pv) / det;
            const Vec qv = cross(tv, e1);
            const double v = dot(d, qv) / det;
            const double t = dot(e2, qv) / det;
            const double eps = 1e-9;
            hidden = u >= -eps && v >= -eps && u + v <= 1 + eps && t >= -eps;
        }
        if (!hidden)
            seen.append(int(p) + 1);
    }
    return seen;
}

QVector<int> bruteForce(const testdsk::Mesh& mesh, const Vec& sc)
{
    return bruteForce(mesh, sc, [](const Vec&) { return true; });
}

// The mesh of a DSK's first segment, read with the toolkit.
testdsk::Mesh readMesh(const std::string& path)
{
    testdsk::Mesh mesh;
    SpiceInt handle = 0;
    dasopr_c(path.c_str(), &handle);
    SpiceDLADescr dla{};
    SpiceBoolean found = SPICEFALSE;
    dlabfs_c(handle, &dla, &found);
    SpiceInt nv = 0, np = 0, n = 0;
    dskz02_c(handle, &dla, &nv, &np);
    mesh.vertices.resize(size_t(nv));
    mesh.plates.resize(size_t(np));
    dskv02_c(handle, &dla, 1, nv, &n, reinterpret_cast<SpiceDouble(*)[3]>(mesh.vertices.data()));
    dskp02_c(handle, &dla, 1, np, &n, reinterpret_cast<SpiceInt(*)[3]>(mesh.plates.data()));
    dascls_c(handle);
    return mesh;
}

testdsk::Mesh sphere(int longitudes, int latitudes, double r)
{
    return testdsk::gridMesh(longitudes, latitudes, [r](const std::array<SpiceDouble, 3>&) { return r; });
}

// A lumpy body: radius varying with direction, so plates of one body hide
// others of the same body.
testdsk::Mesh lumpy(int longitudes, int latitudes)
{
    return testdsk::gridMesh(longitudes, latitudes, [](const std::array<SpiceDouble, 3>& u) {
        return 1.0 + 0.35 * std::sin(5 * u[0]) * std::cos(4 * u[1]) + 0.25 * u[2] * u[2];
    });
}

// A 1024 x 1024 detector with its optical centre at 511.5, 511.5.
CameraConstants squareDetector(double pixelSize, double focal)
{
    CameraConstants camera;
    camera.center[0] = camera.center[1] = 511.5;
    camera.samplesLines[0] = camera.samplesLines[1] = 1024;
    camera.pixelSize = pixelSize;
    camera.focal = focal;
    return camera;
}

class CoverageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        char action[] = "IGNORE";
        erract_c("SET", 0, action);
    }
    void TearDown() override { kclear_c(); }

    std::string path(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
    std::string write(const char* name, const testdsk::Mesh& mesh)
    {
        std::string error;
        const std::string file = path(name);
        EXPECT_TRUE(testdsk::writeDsk(file, mesh, &error)) << error;
        return file;
    }

    QTemporaryDir dir;
};

// --- Facing and hiding against the brute-force reference -------------------

TEST_F(CoverageTest, SeenPlatesMatchBruteForceOnWrittenAndRealMeshes)
{
    struct Case {
        const char* what;
        std::string dsk;
        testdsk::Mesh mesh;
        std::vector<Vec> spacecraft;
    };
    const testdsk::Mesh twoBodies = testdsk::joined(lumpy(24, 14), testdsk::shifted(sphere(16, 10, 0.45), 2.4, 0.3, 0.2));
    const std::string phobos = hayabusa::dataPath(hayabusa::phobosDsk);
    std::vector<Case> cases;
    cases.push_back({"two bodies", write("two.bds", twoBodies), twoBodies,
                     {{9, 0.8, 0.4}, {-3, 7, 2}, {4, 0.5, -6}, {12, 1.5, 0.1}, {0.5, -0.4, 8}}});
    cases.push_back({"Phobos", phobos, readMesh(phobos),
                     {{40, 5, 3}, {-25, 30, 10}, {3, -2, 45}, {20, 20, -20}}});

    for (const Case& c : cases) {
        DskShape shape(QString::fromStdString(c.dsk));
        ASSERT_TRUE(shape.isValid()) << c.what << ": " << shape.errorText().toStdString();
        ASSERT_EQ(shape.plateCount(), int(c.mesh.plates.size())) << c.what;
        for (const Vec& sc : c.spacecraft) {
            const QVector<int> want = bruteForce(c.mesh, sc);
            const QVector<int> facingFirst = seenPlates(shape, sc.data());
            const QVector<int> interceptFirst = seenPlates(shape, sc.data(), nullptr, CoverageOrder::InterceptFirst);
            EXPECT_EQ(facingFirst, want) << c.what << " from " << sc[0] << "," << sc[1] << "," << sc[2];
            EXPECT_EQ(interceptFirst, want) << c.what << " (intercept first)";
            // Something must be hidden and something seen, or the case proves little.
            EXPECT_GT(want.size(), 10) << c.what;
        }
    }
}

TEST_F(CoverageTest, DetectorCutMatchesBruteForceInBothOrders)
{
    // A camera 9 km out looking at the centre, 0.2 mrad pixels: the
    // 1024-pixel frame spans about +-0.9 around the boresight, less than the
    // lumpy body, so the detector cuts it.
    const testdsk::Mesh mesh = lumpy(24, 14);
    DskShape shape(QString::fromStdString(write("lumpy.bds", mesh)));
    ASSERT_TRUE(shape.isValid());
    const Vec sc{9, 0.8, 0.4};
    const double len = std::sqrt(dot(sc, sc));
    const Vec z{-sc[0] / len, -sc[1] / len, -sc[2] / len};
    Vec x = cross(z, Vec{0, 0, 1});
    const double xl = std::sqrt(dot(x, x));
    x = {x[0] / xl, x[1] / xl, x[2] / xl};
    const Vec y = cross(z, x);
    // Columns are the instrument axes in body coordinates.
    const SpiceDouble instToBody[3][3] = {{x[0], y[0], z[0]}, {x[1], y[1], z[1]}, {x[2], y[2], z[2]}};
    const SpiceDouble boresight[3] = {0, 0, 1};
    const FieldOfView view = FieldOfView::detector(sc.data(), instToBody, boresight, squareDetector(0.0002, 1));
    const auto inFrame = [&](const Vec& c) {
        const Vec w = sub(c, sc);
        const double depth = dot(w, z);
        const double s = 511.5 + dot(w, x) / depth / 0.0002;
        const double l = 511.5 + dot(w, y) / depth / 0.0002;
        return depth > 0 && s >= -0.5 && s < 1023.5 && l >= -0.5 && l < 1023.5;
    };
    const QVector<int> want = bruteForce(mesh, sc, inFrame);
    EXPECT_EQ(seenPlates(shape, sc.data(), &view), want);
    EXPECT_EQ(seenPlates(shape, sc.data(), &view, CoverageOrder::InterceptFirst), want);
    EXPECT_GT(want.size(), 10);
    EXPECT_LT(want.size(), bruteForce(mesh, sc).size());
}

TEST_F(CoverageTest, HiddenPlatesExistOnTheWrittenBodies)
{
    // The reference itself must see occlusion here: plates that face the
    // spacecraft but are not in the seen list.
    const testdsk::Mesh twoBodies = testdsk::joined(lumpy(24, 14), testdsk::shifted(sphere(16, 10, 0.45), 2.4, 0.3, 0.2));
    const Vec sc{9, 0.8, 0.4};
    const QVector<int> seen = bruteForce(twoBodies, sc);
    int facing = 0;
    for (const auto& p : twoBodies.plates) {
        const Vec a = twoBodies.vertices[size_t(p[0] - 1)], b = twoBodies.vertices[size_t(p[1] - 1)],
                  c = twoBodies.vertices[size_t(p[2] - 1)];
        if (dot(cross(sub(b, a), sub(c, a)), sc) > 0)
            ++facing;
    }
    EXPECT_GT(facing - seen.size(), 20);
}

TEST_F(CoverageTest, RightAngleAndFacingButHiddenPlatesAreNotSeen)
{
    // Plate 1 lies in z = -1 with its normal along +z, so a spacecraft in the
    // plane z = 0 is at exactly a right angle to it from the target's centre
    // while still above the plate's own plane.
    testdsk::Mesh floor;
    floor.vertices = {{0, 0, -1}, {1, 0, -1}, {0, 1, -1}};
    floor.plates = {{1, 2, 3}};
    const testdsk::Mesh covered = testdsk::joined(floor, testdsk::shifted(sphere(12, 8, 0.2), 1.0 / 3, 1.0 / 3, 0));
    const std::string bare = write("floor.bds", floor);
    const std::string roofed = write("roofed.bds", covered);
    // The same plate lifted to z = +1: a spacecraft at z = 0.5 is on its
    // normal's side as seen from the target's centre, yet behind its plane.
    const std::string high = write("high.bds", testdsk::shifted(floor, 0, 0, 2));

    struct Case {
        const char* what;
        const std::string* dsk;
        Vec sc;
        bool seen;
    };
    const Case cases[] = {
        {"normal at exactly a right angle to the spacecraft vector", &bare, {10, 0, 0}, false},
        {"just above the right angle", &bare, {10, 0, 1e-6}, true},
        {"facing, open sky", &bare, {1.0 / 3, 1.0 / 3, 10}, true},
        {"facing, a body between plate and spacecraft", &roofed, {1.0 / 3, 1.0 / 3, 10}, false},
        {"facing, the body off the ray", &roofed, {8, 8, 10}, true},
        {"facing from the centre, but behind the plate's own plane", &high, {0.2, 0.2, 0.5}, false},
        {"facing from the centre and in front of the plate", &high, {0.2, 0.2, 1.5}, true},
    };
    for (const Case& c : cases) {
        DskShape shape(QString::fromStdString(*c.dsk));
        ASSERT_TRUE(shape.isValid()) << shape.errorText().toStdString();
        const bool seen = seenPlates(shape, c.sc.data()).contains(1);
        EXPECT_EQ(seen, c.seen) << c.what;
        EXPECT_EQ(seenPlates(shape, c.sc.data(), nullptr, CoverageOrder::InterceptFirst).contains(1), c.seen)
            << c.what << " (intercept first)";
    }
}

TEST_F(CoverageTest, UnreadableShapesAreReported)
{
    QFile junk(dir.path() + "/junk.bds");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    for (const QString& file : {QString(), dir.path() + "/missing.bds", junk.fileName()}) {
        DskShape shape(file);
        EXPECT_FALSE(shape.isValid()) << file.toStdString();
        EXPECT_FALSE(shape.errorText().isEmpty());
        EXPECT_EQ(shape.plateCount(), 0);
        const SpiceDouble sc[3] = {10, 0, 0};
        EXPECT_TRUE(seenPlates(shape, sc).isEmpty());
        const ImageCoverage result = computeImageCoverage(shape, "2005-10-13T00:00:00", {}, "/img/a.fits");
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.contains("/img/a.fits"));
    }
}

TEST_F(CoverageTest, ADskIsCheckedAgainstTheTargetItModels)
{
    testdsk::Mesh tetra;
    tetra.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    tetra.plates = {{1, 3, 2}, {1, 2, 4}, {1, 4, 3}, {2, 3, 4}};
    std::string error;
    const std::string mars = path("mars.bds");
    ASSERT_TRUE(testdsk::writeDsk(mars, tetra, &error, "IAU_MARS", 499)) << error;
    const std::string nameless = path("nameless.bds");
    ASSERT_TRUE(testdsk::writeDsk(nameless, tetra, &error, "IAU_MARS", 7654321)) << error;
    const QString itokawa = QString::fromStdString(hayabusa::dataPath(hayabusa::itokawaDsk));
    const QString phobos = QString::fromStdString(hayabusa::dataPath(hayabusa::phobosDsk));

    const struct
    {
        QString file;
        SpiceInt centre;
        QString target;
        bool models;
        QStringList named;
    } cases[] = {
        {itokawa, 2025143, "ITOKAWA", true, {}},
        {itokawa, 2025143, "itokawa", true, {}},
        {phobos, 401, "PHOBOS", true, {}},
        {phobos, 401, "ITOKAWA", false, {"phobos_lores.bds", "PHOBOS (401)", "ITOKAWA (2025143)"}},
        {itokawa, 2025143, "MARS", false, {"ITOKAWA (2025143)", "MARS (499)"}},
        {QString::fromStdString(mars), 499, "PHOBOS", false, {"MARS (499)", "PHOBOS (401)"}},
        {QString::fromStdString(nameless), 7654321, "MARS", false, {"body 7654321", "MARS (499)"}},
        {itokawa, 2025143, "", false, {"no target", "ITOKAWA (2025143)"}},
        {itokawa, 2025143, "NO SUCH BODY", false, {"\"NO SUCH BODY\"", "ITOKAWA (2025143)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.file + " / " + c.target));
        const DskShape shape(c.file, DskShape::Index::AsFiled);
        SpiceInt centre = 0;
        ASSERT_TRUE(dskCentre(shape, &centre));
        EXPECT_EQ(centre, c.centre);
        QString why;
        EXPECT_EQ(shapeModelsTarget(shape, c.target, &why), c.models);
        for (const QString& named : c.named)
            EXPECT_TRUE(why.contains(named)) << qPrintable(named + " in " + why);
    }
    const DskShape missing(dir.path() + "/missing.bds");
    SpiceInt centre = 0;
    EXPECT_FALSE(dskCentre(missing, &centre));
    QString why;
    EXPECT_FALSE(shapeModelsTarget(missing, "ITOKAWA", &why));
    EXPECT_TRUE(why.contains("missing.bds")) << qPrintable(why);
}

// --- Field of view -----------------------------------------------------------


TEST(FieldOfViewTest, DetectorEdgesFollowThePixelCentreConvention)
{
    // Focal length and pixel size 1, the detector 1024 x 1024 with its
    // optical centre at 511.5, instrument axes equal to the body axes and the
    // spacecraft at (10, 20, 30): a point (x, y, 1) ahead of the spacecraft
    // falls on sample x + 511.5, line y + 511.5, all exact in binary.
    const CameraConstants camera = squareDetector(1, 1);
    const SpiceDouble sc[3] = {10, 20, 30};
    const SpiceDouble identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const SpiceDouble boresight[3] = {0, 0, 1};
    const FieldOfView view = FieldOfView::detector(sc, identity, boresight, camera);
    ASSERT_TRUE(view.isValid());

    struct Case {
        double x, y, z;
        bool inside;
        const char* what;
    };
    const Case cases[] = {
        {0, 0, 1, true, "boresight"},
        {-512, 0, 1, true, "sample -0.5, the first pixel's outer edge"},
        {-512.001, 0, 1, false, "just left of the detector"},
        {511.999, 0, 1, true, "just inside the last sample"},
        {512, 0, 1, false, "sample 1023.5 is past the last pixel"},
        {0, -512, 1, true, "line -0.5"},
        {0, 512, 1, false, "line 1023.5"},
        {-1024, 1024, 2, false, "sample 1023.5 after scaling by distance"},
        {-1023.998, 1023.998, 2, true, "sample -0.499, line 1023.499"},
        {0, 0, -1, false, "behind the spacecraft"},
    };
    for (const Case& c : cases) {
        const SpiceDouble point[3] = {sc[0] + c.x, sc[1] + c.y, sc[2] + c.z};
        EXPECT_EQ(view.contains(point), c.inside) << c.what;
    }
    const SpiceDouble point[3] = {sc[0] - 512, sc[1] + 100, sc[2] + 1};
    SpiceDouble sample = 0, line = 0;
    ASSERT_TRUE(view.pixelOf(point, &sample, &line));
    EXPECT_DOUBLE_EQ(sample, -0.5);
    EXPECT_DOUBLE_EQ(line, 611.5);
}

TEST(FieldOfViewTest, DetectorTurnsBodyVectorsIntoTheInstrumentFrame)
{
    // The instrument's x axis lies along body +y, its y along body -x, its
    // boresight z along body +z. AMICA's constants: focal length 0.1208 m,
    // pixels 12 micrometres, so one pixel spans 1.2e-5 / 0.1208 radians.
    const CameraConstants camera = squareDetector(0.000012, 0.1208);
    const SpiceDouble sc[3] = {0, 0, -10};
    const SpiceDouble instToBody[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    const SpiceDouble boresight[3] = {0, 0, 1};
    const FieldOfView view = FieldOfView::detector(sc, instToBody, boresight, camera);

    // 10 km ahead, 0.3 km along body +y = instrument +x: 0.03 * 0.1208 / 1.2e-5 = 302 pixels.
    const SpiceDouble alongY[3] = {0, 0.3, 0};
    SpiceDouble sample = 0, line = 0;
    ASSERT_TRUE(view.pixelOf(alongY, &sample, &line));
    EXPECT_NEAR(sample, 511.5 + 302, 1e-6);
    EXPECT_NEAR(line, 511.5, 1e-9);
    // 0.3 km along body +x = instrument -y.
    const SpiceDouble alongX[3] = {0.3, 0, 0};
    ASSERT_TRUE(view.pixelOf(alongX, &sample, &line));
    EXPECT_NEAR(sample, 511.5, 1e-9);
    EXPECT_NEAR(line, 511.5 - 302, 1e-6);
    // 0.6 km off is 604 pixels off the centre: off the detector.
    const SpiceDouble farOff[3] = {0, 0.6, 0};
    EXPECT_FALSE(view.contains(farOff));
    EXPECT_TRUE(view.contains(alongY));
}

TEST(FieldOfViewTest, NirsPolygonBoundaryFromItsKernel)
{
    char action[] = "IGNORE";
    erract_c("SET", 0, action);
    kclear_c();
    furnsh_c(hayabusa::dataPath(hayabusa::nirsIk).c_str());
    char shape[32] = {}, frame[64] = {};
    SpiceDouble boresight[3], bounds[8][3];
    SpiceInt n = 0;
    getfov_c(-130200, 8, sizeof shape, sizeof frame, shape, frame, boresight, &n, bounds);
    ASSERT_EQ(n, 4);
    kclear_c();

    // The kernel's corners stand at +-0.000872664 on both axes at unit
    // distance along the boresight (a square of about 0.1 degree).
    const SpiceDouble sc[3] = {0, 0, 0};
    const SpiceDouble identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const FieldOfView view = FieldOfView::boundary(sc, identity, QString::fromLatin1(shape), boresight, bounds, n);
    ASSERT_TRUE(view.isValid());
    EXPECT_EQ(view.shape(), FieldOfView::Shape::Polygon);
    const double h = 0.000872664;
    struct Case {
        double x, y;
        bool inside;
    };
    const Case cases[] = {{0, 0, true},           {0.999 * h, 0, true},   {1.001 * h, 0, false},
                          {0, -0.999 * h, true},  {0, -1.001 * h, false}, {0.999 * h, 0.999 * h, true},
                          {0.999 * h, 1.001 * h, false}, {-1.001 * h, -0.5 * h, false}};
    for (const Case& c : cases) {
        // 5 km ahead: the test is on directions, not distances.
        const SpiceDouble point[3] = {5 * c.x, 5 * c.y, 5};
        EXPECT_EQ(view.contains(point), c.inside) << c.x / h << ", " << c.y / h;
    }
    const SpiceDouble behind[3] = {0, 0, -5};
    EXPECT_FALSE(view.contains(behind));
}

TEST(FieldOfViewTest, CircleAndEllipseBoundaries)
{
    const SpiceDouble sc[3] = {1, 1, 1};
    const SpiceDouble identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const SpiceDouble boresight[3] = {0, 0, 2};
    const double deg = std::acos(-1.0) / 180;

    const SpiceDouble circleBound[1][3] = {{std::sin(3 * deg), 0, std::cos(3 * deg)}};
    const FieldOfView circle = FieldOfView::boundary(sc, identity, "CIRCLE", boresight, circleBound, 1);
    // Ellipse: semi-major 4 degrees along x, semi-minor 2 degrees along y.
    const SpiceDouble ellipseBounds[2][3] = {{std::tan(4 * deg), 0, 1}, {0, std::tan(2 * deg), 1}};
    const FieldOfView ellipse = FieldOfView::boundary(sc, identity, "ELLIPSE", boresight, ellipseBounds, 2);
    ASSERT_TRUE(circle.isValid());
    ASSERT_TRUE(ellipse.isValid());

    for (double azimuth = 0; azimuth < 360; azimuth += 37) {
        const double a = azimuth * deg;
        for (double scale : {0.99, 1.01}) {
            const double off = 3 * deg * scale;
            const SpiceDouble onCone[3] = {sc[0] + std::sin(off) * std::cos(a), sc[1] + std::sin(off) * std::sin(a),
                                           sc[2] + std::cos(off)};
            EXPECT_EQ(circle.contains(onCone), scale < 1) << "circle, azimuth " << azimuth;
            const SpiceDouble onEllipse[3] = {sc[0] + scale * std::tan(4 * deg) * std::cos(a),
                                              sc[1] + scale * std::tan(2 * deg) * std::sin(a), sc[2] + 1};
            EXPECT_EQ(ellipse.contains(onEllipse), scale < 1) << "ellipse, azimuth " << azimuth;
        }
    }
    const SpiceDouble unknownBound[1][3] = {{0, 0, 1}};
    EXPECT_FALSE(FieldOfView::boundary(sc, identity, "BANANA", boresight, unknownBound, 1).isValid());
}

// --- The real chain: Hayabusa kernels, AMICA, a coarse Itokawa ---------------

class HayabusaCoverage : public CoverageTest
{
protected:
    void SetUp() override
    {
        CoverageTest::SetUp();
        kclear_c();
        for (const char* k : hayabusa::bothImages())
            furnsh_c(hayabusa::dataPath(k).c_str());
    }
    static QString utcOf(double et)
    {
        char text[40] = {};
        et2utc_c(et, "ISOC", 3, sizeof text, text);
        return QString::fromLatin1(text);
    }
};

TEST_F(HayabusaCoverage, AmicaImageOfACoarseItokawaMatchesTheReferenceAndIsStored)
{
    const testdsk::Mesh mesh = testdsk::coarseCopy(hayabusa::dataPath(hayabusa::itokawaDsk), 40, 22);
    ASSERT_EQ(mesh.plates.size(), 2u * 40 * 20);
    const std::string dsk = write("itokawa_coarse.bds", mesh);
    DskShape shape(QString::fromStdString(dsk));
    ASSERT_TRUE(shape.isValid()) << shape.errorText().toStdString();

    const double et = 182502350.0; // inside the first AMICA slice
    const QString utc = utcOf(et);
    const ObservationSetup setup{"ITOKAWA", "IAU_ITOKAWA", "HAYABUSA", -130102};
    const ImageCoverage result = computeImageCoverage(shape, utc, setup, "/images/st_2458542208_v.fits");
    ASSERT_TRUE(result.ok) << result.error.toStdString();

    // The reference geometry straight from the toolkit: Itokawa as Hayabusa
    // (-130) sees it, and the AMICA frame turned into IAU_ITOKAWA, at the
    // epoch of the time text (rounded to the millisecond).
    EXPECT_NEAR(result.et, et, 1e-3);
    SpiceDouble toTarget[3], lt = 0;
    spkpos_c("ITOKAWA", result.et, "IAU_ITOKAWA", "LT+S", "HAYABUSA", toTarget, &lt);
    const Vec sc{-toTarget[0], -toTarget[1], -toTarget[2]};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(result.spacecraft[i], sc[size_t(i)], 1e-9);
    SpiceDouble toJ2000[3][3], toBody[3][3];
    pxform_c("HAYABUSA_AMICA", "J2000", result.et, toJ2000);
    pxform_c("J2000", "IAU_ITOKAWA", result.et - lt, toBody);
    // A point shows when its direction in the camera frame lands on the
    // 1024 x 1024 detector: pixel = 511.5 + (focal / 12 um) * (x / z).
    const auto onDetector = [&](const Vec& c) {
        const Vec d = sub(c, sc);
        Vec j{}, cam{};
        for (int r = 0; r < 3; ++r) // body -> J2000 is the transpose of J2000 -> body
            j[size_t(r)] = toBody[0][r] * d[0] + toBody[1][r] * d[1] + toBody[2][r] * d[2];
        for (int r = 0; r < 3; ++r)
            cam[size_t(r)] = toJ2000[0][r] * j[0] + toJ2000[1][r] * j[1] + toJ2000[2][r] * j[2];
        if (cam[2] <= 0)
            return false;
        const double scale = 0.1208 / 0.000012;
        const double s = 511.5 + scale * cam[0] / cam[2];
        const double l = 511.5 + scale * cam[1] / cam[2];
        return s >= -0.5 && s < 1023.5 && l >= -0.5 && l < 1023.5;
    };
    const QVector<int> want = bruteForce(mesh, sc, onDetector);
    EXPECT_EQ(result.plates, want);
    // At some 9 km the whole of Itokawa fits the frame; a detector turned the
    // wrong way would see none of it.
    EXPECT_GT(want.size(), 100);

    // Stored through the store and read back with plain SQL.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "coverage");
        db.setDatabaseName(dir.path() + "/cov.sqlite");
        ASSERT_TRUE(db.open());
        ObservationStore store(db);
        ProjectRecord project;
        project.name = "AMICA";
        project.instrumentKernel = QString::fromStdString(hayabusa::dataPath(hayabusa::amicaIk));
        project.shapeModel = QString::fromStdString(dsk);
        QString error;
        ASSERT_TRUE(store.makeProject(project, shape, &error)) << error.toStdString();
        ASSERT_TRUE(store.recordImage("AMICA", "/images/st_2458542208_v.fits", utc, result.plates, &error))
            << error.toStdString();

        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT PolygonID, ObservedTime FROM AMICAImages"));
        ASSERT_TRUE(q.next());
        QStringList wantText;
        for (int p : want)
            wantText << QString::number(p);
        EXPECT_EQ(q.value(0).toString(), wantText.join(","));
        EXPECT_EQ(q.value(1).toString(), utc);
        ASSERT_TRUE(q.exec("SELECT PolygonID FROM AMICA WHERE ImageList = '/images/st_2458542208_v.fits,' "
                           "ORDER BY PolygonID"));
        QVector<int> stored;
        while (q.next())
            stored.append(q.value(0).toInt());
        EXPECT_EQ(stored, want);
        ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM AMICA WHERE ImageList = 'NULL'"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), int(mesh.plates.size()) - want.size());
    }
    QSqlDatabase::removeDatabase("coverage");
}

TEST_F(HayabusaCoverage, FinerIndexSeesTheSamePlatesAsTheFilesOwnOnTheRealItokawaModel)
{
    // The full 49,152-plate model and the AMICA image of the coverage
    // benchmark: the intercepts on the private finer index must decide every
    // plate as they do on the index the file was delivered with.
    const QString dsk = QString::fromStdString(hayabusa::dataPath(hayabusa::itokawaDsk));
    DskShape finer(dsk);
    DskShape asFiled(dsk, DskShape::Index::AsFiled);
    ASSERT_TRUE(finer.isValid() && asFiled.isValid()) << finer.errorText().toStdString();
    ASSERT_TRUE(finer.tracesOnFinerIndex());
    ASSERT_FALSE(asFiled.tracesOnFinerIndex());

    const QString utc = utcOf(182502350.0);
    const ObservationSetup setup{"ITOKAWA", "IAU_ITOKAWA", "HAYABUSA", -130102};
    const ImageCoverage fast = computeImageCoverage(finer, utc, setup, "/images/a.fits");
    const ImageCoverage filed = computeImageCoverage(asFiled, utc, setup, "/images/a.fits");
    ASSERT_TRUE(fast.ok && filed.ok) << fast.error.toStdString() << filed.error.toStdString();
    EXPECT_EQ(fast.plates, filed.plates);

    // Both outcomes of the intercept occur: the whole model fits the frame
    // here, so every plate that faces the spacecraft from in front of its own
    // plane and is not listed was hidden by another.
    int open = 0;
    for (int p = 1; p <= finer.plateCount(); ++p) {
        const SpiceDouble* n = finer.normal(p);
        const SpiceDouble* c = finer.centroid(p);
        const Vec sc{fast.spacecraft[0], fast.spacecraft[1], fast.spacecraft[2]};
        const Vec toward = sub(sc, Vec{c[0], c[1], c[2]});
        if (dot(Vec{n[0], n[1], n[2]}, sc) > 0 && dot(Vec{n[0], n[1], n[2]}, toward) > 0)
            ++open;
    }
    EXPECT_GT(fast.plates.size(), 20000);
    EXPECT_GT(open - fast.plates.size(), 500);
}

TEST_F(HayabusaCoverage, NirsUsesItsBoundaryAndEpochsOutsideTheKernelsAreErrors)
{
    // Fine enough that the NIRS square (some 15 m across here) holds several
    // plates; the reference only traces rays of plates inside the square.
    const testdsk::Mesh mesh = testdsk::coarseCopy(hayabusa::dataPath(hayabusa::itokawaDsk), 96, 50);
    const std::string dsk = write("itokawa_fine.bds", mesh);
    DskShape shape(QString::fromStdString(dsk));
    ASSERT_TRUE(shape.isValid());

    // NIRS has no camera constants: its square of 0.1 degree decides. The
    // reference tests the boundary as angles in the NIRS frame.
    const double et = 180486500.0; // inside the second NIRS slice
    const ObservationSetup nirs{"ITOKAWA", "IAU_ITOKAWA", "HAYABUSA", -130200};
    const ImageCoverage result = computeImageCoverage(shape, utcOf(et), nirs, "/images/nirs.fits");
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const double at = result.et;
    SpiceDouble toTarget[3], lt = 0;
    spkpos_c("ITOKAWA", at, "IAU_ITOKAWA", "LT+S", "HAYABUSA", toTarget, &lt);
    const Vec sc{-toTarget[0], -toTarget[1], -toTarget[2]};
    SpiceDouble bodyToNirs[3][3], j2000ToNirs[3][3], bodyToJ2000[3][3];
    pxform_c("IAU_ITOKAWA", "J2000", at - lt, bodyToJ2000);
    pxform_c("J2000", "HAYABUSA_NIRS", at, j2000ToNirs);
    mxm_c(j2000ToNirs, bodyToJ2000, bodyToNirs);
    const auto inSquare = [&](const Vec& c) {
        const Vec d = sub(c, sc);
        Vec n{};
        for (int r = 0; r < 3; ++r)
            n[size_t(r)] = bodyToNirs[r][0] * d[0] + bodyToNirs[r][1] * d[1] + bodyToNirs[r][2] * d[2];
        return n[2] > 0 && std::fabs(n[0] / n[2]) <= 0.000872664 && std::fabs(n[1] / n[2]) <= 0.000872664;
    };
    EXPECT_EQ(result.plates, bruteForce(mesh, sc, inSquare));
    // The square is a small part of the body: the cut must show.
    EXPECT_FALSE(result.plates.isEmpty());
    EXPECT_GE(result.plates.size(), 4);
    EXPECT_LT(result.plates.size() * 4, seenPlates(shape, sc.data()).size());

    struct Case {
        QString utc;
        ObservationSetup setup;
        const char* what;
    };
    const Case failures[] = {
        {"2005-10-20T00:00:00", nirs, "an epoch between the slices"},
        {"not a time", nirs, "an unreadable time"},
        {utcOf(et), {"ITOKAWA", "IAU_ITOKAWA", "NO SUCH CRAFT", -130200}, "an unknown spacecraft"},
        {utcOf(et), {"ITOKAWA", "IAU_ITOKAWA", "HAYABUSA", -130999}, "an instrument without a field of view"},
    };
    for (const Case& c : failures) {
        const ImageCoverage bad = computeImageCoverage(shape, c.utc, c.setup, "/images/late.fits");
        EXPECT_FALSE(bad.ok) << c.what;
        EXPECT_TRUE(bad.plates.isEmpty()) << c.what;
        EXPECT_TRUE(bad.error.startsWith("/images/late.fits: ")) << c.what << ": " << bad.error.toStdString();
    }
    // The failures leave the toolkit usable.
    EXPECT_TRUE(computeImageCoverage(shape, utcOf(et), nirs, "/images/nirs.fits").ok);

    // A position but no attitude: without the spacecraft's C-kernels.
    for (const char* ck : {hayabusa::nirsCk0, hayabusa::nirsCk1, hayabusa::amicaCk0, hayabusa::amicaCk1})
        unload_c(hayabusa::dataPath(ck).c_str());
    const ImageCoverage noAttitude = computeImageCoverage(shape, utcOf(et), nirs, "/images/nirs.fits");
    EXPECT_FALSE(noAttitude.ok);
    EXPECT_TRUE(noAttitude.plates.isEmpty());
    EXPECT_TRUE(noAttitude.error.contains("attitude")) << noAttitude.error.toStdString();
}

// --- Header and kernel readers -----------------------------------------------

void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(Readers, InstrumentIdFromTheFirstLineNamingIt)
{
    QTemporaryDir dir;
    struct Case {
        const char* text;
        SpiceInt want;
        const char* what;
    };
    const Case cases[] = {
        {"KPL/IK\nNAIF_INSTRUMENT_ID = -130102\n", -130102, "plain"},
        {"  NAIF_INSTRUMENT_ID=   -130200   \nNAIF_INSTRUMENT_ID = -5\n", -130200, "first line wins"},
        {"NAIF_INSTRUMENT_ID is given below\nNAIF_INSTRUMENT_ID = -5\n", 0, "first line has no equals sign"},
        {"NAIF_INSTRUMENT_ID = AMICA\n", 0, "no number"},
        {"INS-130102_FOCAL_LENGTH = 0.1208\n", 0, "no such line"},
    };
    int k = 0;
    for (const Case& c : cases) {
        const QString path = dir.path() + QString("/k%1.ti").arg(k++);
        writeText(path, c.text);
        EXPECT_EQ(readInstrumentId(path), c.want) << c.what;
    }
    EXPECT_EQ(readInstrumentId(QString::fromStdString(hayabusa::dataPath(hayabusa::amicaIk))), -130102);
    EXPECT_EQ(readInstrumentId(QString::fromStdString(hayabusa::dataPath(hayabusa::nirsIk))), -130200);
    EXPECT_EQ(readInstrumentId(dir.path() + "/missing.ti"), 0);
}

void writeFits(const QString& path, const char* utc)
{
    std::vector<long> axes{4, 4};
    CCfits::FITS file("!" + path.toStdString(), USHORT_IMG, 2, axes.data());
    if (utc)
        file.pHDU().addKey("UTC_0", std::string(utc), "observation time");
    std::valarray<unsigned short> pixels(16);
    file.pHDU().write(1, 16, pixels);
}

TEST(Readers, ImageTimeFromFitsHeadersOnly)
{
    QTemporaryDir dir;
    const QString good = dir.path() + "/a.fits";
    writeFits(good, "2005-10-13T04:36:43.123");
    const QString capitals = dir.path() + "/b.FTS";
    writeFits(capitals, "2005-09-20T01:02:03");
    const QString fit = dir.path() + "/c.Fit";
    writeFits(fit, "2005-09-20T01:02:04");
    const QString noKey = dir.path() + "/d.fits";
    writeFits(noKey, nullptr);
    const QString wrongSuffix = dir.path() + "/e.fitsx";
    QFile::copy(good, wrongSuffix);
    const QString png = dir.path() + "/f.png";
    QFile::copy(good, png);
    const QString notFits = dir.path() + "/g.fits";
    writeText(notFits, QByteArray(3000, 'x'));
    // A header whose data section is cut off: the time is still readable
    // because no pixel is read.
    const QString cut = dir.path() + "/h.fits";
    QFile::copy(good, cut);
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_GT(f.size(), 2880);
        ASSERT_TRUE(f.resize(2880));
    }

    struct Case {
        QString path;
        const char* want; // null: no time
    };
    const Case cases[] = {{good, "2005-10-13T04:36:43.123"}, {capitals, "2005-09-20T01:02:03"},
                          {fit, "2005-09-20T01:02:04"},      {noKey, nullptr},
                          {wrongSuffix, nullptr},            {png, nullptr},
                          {notFits, nullptr},                {cut, "2005-10-13T04:36:43.123"},
                          {dir.path() + "/missing.fits", nullptr}};
    for (const Case& c : cases) {
        QString utc = "untouched";
        QString error;
        const bool ok = readImageUtc(c.path, &utc, &error);
        EXPECT_EQ(ok, c.want != nullptr) << c.path.toStdString() << ": " << error.toStdString();
        if (c.want)
            EXPECT_EQ(utc, QString(c.want));
        else {
            EXPECT_EQ(utc, QString("untouched"));
            EXPECT_FALSE(error.isEmpty());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
