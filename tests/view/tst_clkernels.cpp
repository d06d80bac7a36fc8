// The four OpenCL programs, built from the compiled-in resources and run on the
// first OpenCL platform, checked against plain C++ versions of the same rules
// and against independent oracles (Qt's matrix and unprojection code, and
// hand-built scenes whose answer is plain from the geometry).

#include <gtest/gtest.h>

#include <QMatrix4x4>
#include <QRect>
#include <QVector3D>

#include <cmath>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "clkernelmeshes.h"
#include "clkernelrig.h"
#include "hostkernels.h"

using hostkernels::Float4;
using clmesh::Vec;

namespace {

ClKernelRig& rig()
{
    static ClKernelRig instance;
    return instance;
}

// The kernels as they were before the plates were grouped by sphere: every
// work item walks the whole polygon list.
ClKernelRig& wholeListRig()
{
    static ClKernelRig instance(":/reference/");
    return instance;
}

#define REQUIRE_RIG() ASSERT_TRUE(rig().ok()) << rig().error()

const Float4 kGreen{0.0f, 1.0f, 0.0f, 1.0f};
const Float4 kPlateColour{0.5f, 0.4f, 0.3f, 0.0f};

std::vector<Float4> coloursFor(const std::vector<Float4>& vertex, float code = 0.0f)
{
    std::vector<Float4> colours(vertex.size(), kPlateColour);
    for (Float4& c : colours)
        c.w = code;
    return colours;
}

void setPolygon(std::vector<Float4>& colours, int polygon, Float4 value)
{
    for (int k = 3 * polygon; k < 3 * polygon + 3; ++k)
        colours[k] = value;
}

// Rays along -z from above the origin, the usual setting of the detection cases.
ClKernelRig::Detection rayJob(const std::vector<Float4>& vertex, std::vector<Vec> origins, Vec direction = {0, 0, -1})
{
    ClKernelRig::Detection job;
    job.vertex = vertex;
    job.spheres = clmesh::assignSpheres(job.vertex);
    for (const Vec& o : origins) {
        job.start.push_back({o.x, o.y, o.z, 1.0f});
        job.direction.push_back({direction.x, direction.y, direction.z, 0.0f});
    }
    job.colors = coloursFor(vertex);
    job.passColor = kGreen;
    return job;
}

ClKernelRig::Detection referenceOf(ClKernelRig::Detection job)
{
    if (job.isFov) {
        job.observed.assign(job.vertex.size() / 3, 0);
        hostkernels::collisionFovMode(job.vertex.data(), static_cast<int>(job.vertex.size()), job.start[0],
                                      job.direction[0], job.passColor, job.frustum.data(), job.colors.data(),
                                      job.observed.data());
    } else {
        hostkernels::collisionRayMode(job.vertex.data(), static_cast<int>(job.vertex.size()), job.start.data(),
                                      job.direction.data(), static_cast<int>(job.start.size()),
                                      job.spheres.data(), job.passColor, job.compSubPolygon, job.colors.data(),
                                      &job.subPolygonId);
    }
    return job;
}

bool sameColour(const Float4& a, const Float4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

std::string describe(const Float4& c)
{
    return "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ", " + std::to_string(c.z) + "; code "
           + std::to_string(c.w) + ")";
}

// Axis-aligned box |x|, |y| < half, z in (zNear, zFar), normals inwards.
std::vector<Float4> boxFrustum(float half, float zLow, float zHigh)
{
    return {{-1, 0, 0, half}, {1, 0, 0, half}, {0, 1, 0, half}, {0, -1, 0, half}, {0, 0, 1, -zLow}, {0, 0, -1, zHigh}};
}

} // namespace

TEST(ClKernelSources, AreCompiledInAndBuildWithTheirInterfaces)
{
    struct Source {
        const char* resource;
        const char* kernel;
        cl_uint arguments;
    };
    const Source sources[] = {{":/AffineTranslate.cl", "AffineTranslate", 3},
                              {":/compRayDirection.cl", "compRayDirection", 5},
                              {":/parallelCollisionDetection.cl", "collisionDetection", 16},
                              {":/compShadowing.cl", "compShadowing", 9}};
    for (const Source& s : sources) {
        const std::string text = ClKernelRig::readResource(s.resource);
        EXPECT_NE(text.find(std::string("__kernel void ") + s.kernel), std::string::npos) << s.resource;
    }
    REQUIRE_RIG();
    for (const Source& s : sources) {
        cl_int err = CL_SUCCESS;
        const cl_uint count = rig().kernel(s.kernel).getInfo<CL_KERNEL_NUM_ARGS>(&err);
        EXPECT_EQ(err, CL_SUCCESS) << s.kernel;
        EXPECT_EQ(count, s.arguments) << s.kernel;
    }
}

TEST(AffineTranslate, TurnsByTheUpperLeftBlockAndKeepsTheSphereIndex)
{
    REQUIRE_RIG();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-0.4f, 0.4f);
    std::vector<Float4> vertex;
    for (int k = 0; k < 3 * 300; ++k)
        vertex.push_back({coordinate(random), coordinate(random), coordinate(random), static_cast<float>(k % 512)});

    QMatrix4x4 matrix;
    matrix.translate(5.0f, -6.0f, 7.0f); // must be ignored: only the rotation turns the target
    matrix.rotate(37.0f, QVector3D(0.3f, -0.5f, 0.8f));
    matrix.rotate(180.0f, QVector3D(0, 0, 1));

    std::vector<Float4> turned;
    ASSERT_TRUE(rig().affineTranslate(vertex, matrix.constData(), turned)) << rig().error();
    std::vector<Float4> reference(vertex.size());
    hostkernels::affineTranslate(vertex.data(), static_cast<int>(vertex.size()), matrix.constData(), reference.data());

    for (size_t k = 0; k < vertex.size(); ++k) {
        const QVector3D expected = matrix.mapVector(QVector3D(vertex[k].x, vertex[k].y, vertex[k].z));
        EXPECT_NEAR(turned[k].x, expected.x(), 1e-6f) << k;
        EXPECT_NEAR(turned[k].y, expected.y(), 1e-6f) << k;
        EXPECT_NEAR(turned[k].z, expected.z(), 1e-6f) << k;
        EXPECT_EQ(turned[k].w, vertex[k].w) << k;
        EXPECT_NEAR(turned[k].x, reference[k].x, 1e-6f) << k;
        EXPECT_NEAR(turned[k].y, reference[k].y, 1e-6f) << k;
        EXPECT_NEAR(turned[k].z, reference[k].z, 1e-6f) << k;
    }
}

TEST(compRayDirection, UnprojectsWindowPositionsLikeTheHost)
{
    REQUIRE_RIG();
    QMatrix4x4 projection;
    projection.perspective(5.4f, 1.0f, 0.1f, 1000.0f);
    QMatrix4x4 modelview;
    modelview.lookAt(QVector3D(3.0f, -2.0f, 6.0f), QVector3D(0.1f, 0.0f, 0.0f), QVector3D(0, 0, 1));
    const QMatrix4x4 inverse = (projection * modelview).inverted();
    const int viewport[2] = {480, 480};

    // The border corners, the boresight block and a point one pixel above the window.
    std::vector<Float4> samples = {{0, 481, 1, 1}, {478, 480, 1, 1}, {479, 0, 1, 1}, {1, 1, 1, 1}, {240, 240, 0, 0}};
    for (int i = 238; i <= 241; ++i)
        for (int j = 238; j <= 241; ++j)
            samples.push_back({static_cast<float>(i), static_cast<float>(480 - j), 2, 1});

    std::vector<Float4> directions, starts;
    ASSERT_TRUE(rig().rayDirections(samples, inverse.constData(), viewport, directions, starts)) << rig().error();
    std::vector<Float4> refDirections(samples.size()), refStarts(samples.size());
    hostkernels::rayDirections(samples.data(), static_cast<int>(samples.size()), inverse.constData(), viewport,
                               refDirections.data(), refStarts.data());

    const QRect window(0, 0, 480, 480);
    for (size_t n = 0; n < samples.size(); ++n) {
        const QVector3D nearPoint = QVector3D(samples[n].x, samples[n].y, 0.0f).unproject(modelview, projection, window);
        const QVector3D farPoint = QVector3D(samples[n].x, samples[n].y, 1.0f).unproject(modelview, projection, window);
        const QVector3D direction = (farPoint - nearPoint).normalized();
        EXPECT_NEAR(starts[n].x, nearPoint.x(), 1e-4f) << n;
        EXPECT_NEAR(starts[n].y, nearPoint.y(), 1e-4f) << n;
        EXPECT_NEAR(starts[n].z, nearPoint.z(), 1e-4f) << n;
        EXPECT_FLOAT_EQ(starts[n].w, 1.0f) << n;
        EXPECT_NEAR(directions[n].x, direction.x(), 1e-4f) << n;
        EXPECT_NEAR(directions[n].y, direction.y(), 1e-4f) << n;
        EXPECT_NEAR(directions[n].z, direction.z(), 1e-4f) << n;
        EXPECT_EQ(directions[n].w, 0.0f) << n;
        EXPECT_NEAR(directions[n].x, refDirections[n].x, 1e-5f) << n;
        EXPECT_NEAR(directions[n].y, refDirections[n].y, 1e-5f) << n;
        EXPECT_NEAR(directions[n].z, refDirections[n].z, 1e-5f) << n;
        EXPECT_NEAR(starts[n].z, refStarts[n].z, 1e-5f) << n;
    }
    // The window centre looks from the eye straight at the centre of interest.
    const QVector3D axis = (QVector3D(0.1f, 0.0f, 0.0f) - QVector3D(3.0f, -2.0f, 6.0f)).normalized();
    EXPECT_NEAR(directions[4].x, axis.x(), 1e-4f);
    EXPECT_NEAR(directions[4].y, axis.y(), 1e-4f);
    EXPECT_NEAR(directions[4].z, axis.z(), 1e-4f);
}

// Ray-mode detection on small hand-made scenes: which polygon each ray marks.
TEST(collisionDetection, RayModeMarksTheNearestFacingPolygonThatPassesTheSphereFilter)
{
    REQUIRE_RIG();
    struct Case {
        const char* name;
        std::vector<Float4> vertex;
        std::vector<Vec> origins;
        std::vector<int> observed;   // polygons expected at code 1, all others untouched
        int sphereOverride;          // >= 0: polygon 0 is given this (unflagged) sphere index
    };
    auto plates = [](std::initializer_list<std::pair<Vec, Vec>> list) {
        std::vector<Float4> v;
        for (const auto& p : list)
            clmesh::addPlate(v, p.first, p.second, 0.03f);
        return v;
    };
    const Vec up{0, 0, 1}, down{0, 0, -1};
    const std::vector<Case> cases = {
        {"facing plate", plates({{{0, 0, 0}, up}}), {{0, 0, 2}}, {0}, -1},
        {"nearest of two stacked plates, far one listed first", plates({{{0, 0, -0.05f}, up}, {{0, 0, 0.05f}, up}}),
         {{0, 0, 2}}, {1}, -1},
        {"back-facing plate in front is passed through", plates({{{0, 0, 0.05f}, down}, {{0, 0, 0}, up}}),
         {{0, 0, 2}}, {1}, -1},
        {"plate facing away is never marked", plates({{{0, 0, 0}, down}}), {{0, 0, 2}}, {}, -1},
        {"ray that misses every plate", plates({{{0, 0, 0}, up}}), {{0.2f, 0.2f, 2}}, {}, -1},
        {"ray starting inside the plate's sphere", plates({{{0.1306f, 0.1306f, 0.1306f}, up}}),
         {{0.1306f, 0.1306f, 0.16f}}, {0}, -1},
        {"ray starting beyond the plate marks nothing", plates({{{0, 0, 0}, up}}), {{0, 0, -0.1f}}, {}, -1},
        {"two rays on separate plates", plates({{{-0.1f, 0, 0}, up}, {{0.1f, 0, 0}, up}}),
         {{-0.1f, 0, 2}, {0.1f, 0, 2}}, {0, 1}, -1},
        {"plate whose sphere the ray misses is skipped", plates({{{0, 0, 0}, up}}), {{0, 0, 2}}, {}, 511},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClKernelRig::Detection job = rayJob(c.vertex, c.origins);
        if (c.sphereOverride >= 0) {
            for (int k = 0; k < 3; ++k)
                job.vertex[k].w = static_cast<float>(c.sphereOverride);
            ASSERT_LT(job.spheres[1 + c.sphereOverride].w, 0.0f);
        }
        const ClKernelRig::Detection reference = referenceOf(job);
        ASSERT_TRUE(rig().collisionDetection(job)) << rig().error();
        const int polygons = static_cast<int>(c.vertex.size() / 3);
        for (int p = 0; p < polygons; ++p) {
            const bool expectObserved = std::find(c.observed.begin(), c.observed.end(), p) != c.observed.end();
            const Float4 expected = expectObserved ? kGreen : kPlateColour;
            for (int k = 3 * p; k < 3 * p + 3; ++k) {
                EXPECT_TRUE(sameColour(job.colors[k], expected)) << "polygon " << p << ": " << describe(job.colors[k]);
                EXPECT_TRUE(sameColour(reference.colors[k], expected)) << "reference, polygon " << p;
            }
        }
    }
}

TEST(collisionDetection, SubPolygonModeReportsTheHitAndLeavesColoursAlone)
{
    REQUIRE_RIG();
    std::vector<Float4> vertex;
    clmesh::addPlate(vertex, {0.1f, 0, 0}, {0, 0, 1}, 0.03f);
    clmesh::addPlate(vertex, {0, 0, 0}, {0, 0, 1}, 0.03f);
    clmesh::addPlate(vertex, {0, 0, 0.1f}, {0, 0, -1}, 0.01f); // nearer, but its back faces the ray

    ClKernelRig::Detection hit = rayJob(vertex, {{0, 0, 2}});
    hit.compSubPolygon = true;
    hit.passColor.w = 0.0f;
    hit.subPolygonId = -1;
    ASSERT_TRUE(rig().collisionDetection(hit)) << rig().error();
    EXPECT_EQ(hit.subPolygonId, 3);
    for (const Float4& c : hit.colors)
        EXPECT_TRUE(sameColour(c, kPlateColour));

    ClKernelRig::Detection miss = rayJob(vertex, {{0.3f, 0.3f, 2}});
    miss.compSubPolygon = true;
    miss.subPolygonId = 12345;
    ASSERT_TRUE(rig().collisionDetection(miss)) << rig().error();
    EXPECT_EQ(miss.subPolygonId, 12345);
}

// The complete table of polygon state codes: every code a polygon can hold,
// under each of the four events the kernels apply.
TEST(PolygonStateCode, EveryTransitionOfTheTable)
{
    REQUIRE_RIG();
    enum Event { RayHit, FovVisible, FacingAway, Occluded };
    enum Rgb { Kept, Colour, Grey };
    struct Row {
        float before;
        Event event;
        float after;
        Rgb rgb;
    };
    const Row table[] = {
        {0, RayHit, 1, Colour},      {0, FovVisible, 1, Colour},     {0, FacingAway, 100, Grey},
        {0, Occluded, 100, Grey},    {1, RayHit, 1, Kept},           {1, FovVisible, 1, Kept},
        {1, FacingAway, 201, Kept},  {1, Occluded, 101, Grey},       {100, RayHit, 101, Colour},
        {100, FovVisible, 101, Colour}, {100, FacingAway, 100, Kept}, {100, Occluded, 100, Grey},
        {101, RayHit, 101, Colour},  {101, FovVisible, 101, Colour}, {101, FacingAway, 101, Kept},
        {101, Occluded, 101, Grey},  {201, RayHit, 101, Colour},     {201, FovVisible, 201, Colour},
        {201, FacingAway, 201, Kept}, {201, Occluded, 201, Grey},
    };
    const char* eventNames[] = {"ray hit", "FOV visible", "facing away", "occluded"};

    for (const Row& row : table) {
        SCOPED_TRACE(std::string(eventNames[row.event]) + " from code " + std::to_string(row.before));
        // The polygon under test is the last one; an occluder, when needed, comes first.
        std::vector<Float4> vertex;
        if (row.event == Occluded)
            clmesh::addPlate(vertex, {0, 0, 0.1f}, {0, 0, 1}, 0.05f);
        clmesh::addPlate(vertex, {0, 0, 0}, {0, 0, 1}, 0.03f);
        const int target = static_cast<int>(vertex.size() / 3) - 1;

        std::vector<Float4> colours = coloursFor(vertex);
        Float4 before = kPlateColour;
        before.w = row.before;
        setPolygon(colours, target, before);

        std::vector<Float4> result, reference;
        if (row.event == RayHit || row.event == FovVisible) {
            ClKernelRig::Detection job = rayJob(vertex, {{0, 0, 1}});
            job.colors = colours;
            job.isFov = row.event == FovVisible;
            job.frustum = boxFrustum(0.5f, -1.0f, 2.0f);
            reference = referenceOf(job).colors;
            ASSERT_TRUE(rig().collisionDetection(job)) << rig().error();
            result = job.colors;
            if (job.isFov) {
                EXPECT_EQ(job.observed[target], 1);
            }
        } else {
            std::vector<Float4> v = vertex;
            const std::vector<Float4> spheres = clmesh::assignSpheres(v);
            const Float4 light = row.event == FacingAway ? Float4{0, 0, -5, 0} : Float4{0, 0, 5, 0};
            result = reference = colours;
            hostkernels::shadowing(v.data(), static_cast<int>(v.size()), spheres.data(), light, reference.data());
            ASSERT_TRUE(rig().shadowing(v, spheres, light, result)) << rig().error();
        }

        Float4 expected = before;
        if (row.rgb == Colour)
            expected = kGreen;
        else if (row.rgb == Grey)
            expected = {0.1f, 0.1f, 0.1f, 0.0f};
        expected.w = row.after;
        for (int k = 3 * target; k < 3 * target + 3; ++k) {
            EXPECT_TRUE(sameColour(result[k], expected)) << describe(result[k]) << " expected " << describe(expected);
            EXPECT_TRUE(sameColour(reference[k], expected)) << "reference " << describe(reference[k]);
        }
        if (row.event == Occluded) { // the occluder itself is lit and stays as it was
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(sameColour(result[k], kPlateColour)) << describe(result[k]);
        }
    }
}

// Occlusion must not depend on the triangle's size: a reciprocal of the
// determinant rounded to a whole number would drop every triangle whose
// determinant along the light ray exceeds 2 (and distort the smaller ones).
TEST(compShadowing, OccludedPlateIsShadowedWhateverItsSize)
{
    REQUIRE_RIG();
    const float sizes[] = {0.01f, 0.05f, 0.3f, 0.8f, 2.5f};
    for (float targetSize : sizes) {
        for (float occluderSize : sizes) {
            SCOPED_TRACE("target " + std::to_string(targetSize) + ", occluder " + std::to_string(occluderSize));
            std::vector<Float4> vertex;
            clmesh::addPlate(vertex, {0, 0, 0}, {0, 0, 1}, targetSize);
            clmesh::addPlate(vertex, {0, 0, 0.1f}, {0, 0, 1}, occluderSize);
            const std::vector<Float4> spheres = clmesh::assignSpheres(vertex);
            const Float4 light{0, 0, 50, 0};
            std::vector<Float4> colours = coloursFor(vertex);
            ASSERT_TRUE(rig().shadowing(vertex, spheres, light, colours)) << rig().error();
            EXPECT_EQ(colours[0].w, 100.0f);
            EXPECT_EQ(colours[0].x, 0.1f);
            EXPECT_EQ(colours[3].w, 0.0f) << "the occluder is lit";
        }
    }
    // With the light beside the plates, nothing lies between them and it.
    std::vector<Float4> vertex;
    clmesh::addPlate(vertex, {0, 0, 0}, {0, 0, 1}, 0.05f);
    clmesh::addPlate(vertex, {0.2f, 0, 0.1f}, {0, 0, 1}, 0.05f);
    const std::vector<Float4> spheres = clmesh::assignSpheres(vertex);
    std::vector<Float4> colours = coloursFor(vertex);
    ASSERT_TRUE(rig().shadowing(vertex, spheres, {-0.5f, 0, 50, 0}, colours)) << rig().error();
    EXPECT_EQ(colours[0].w, 0.0f);
    EXPECT_EQ(colours[3].w, 0.0f);
}

TEST(compShadowing, SecondPassWithTheSameLightChangesNothing)
{
    REQUIRE_RIG();
    std::vector<Float4> vertex = clmesh::bumpyBody(3, 0.25f, 0.25f);
    const std::vector<Float4> spheres = clmesh::assignSpheres(vertex);
    const Float4 light{30, 10, 5, 0};
    std::vector<Float4> once = coloursFor(vertex);
    ASSERT_TRUE(rig().shadowing(vertex, spheres, light, once)) << rig().error();
    std::vector<Float4> twice = once;
    ASSERT_TRUE(rig().shadowing(vertex, spheres, light, twice)) << rig().error();
    for (size_t k = 0; k < once.size(); ++k)
        ASSERT_TRUE(sameColour(once[k], twice[k])) << k;
}

// A closed bumpy body (1,280 plates with hollows) run through every kernel on the
// device and through the plain C++ rules: the marks must agree plate for plate.
TEST(ClKernels, AgreeWithTheHostRulesOnABumpyBody)
{
    REQUIRE_RIG();
    std::vector<Float4> body = clmesh::bumpyBody(3, 0.25f, 0.25f);
    ASSERT_EQ(body.size(), 3u * 1280u);
    for (size_t i = 0; i < body.size(); i += 3) { // fronts face outwards
        const QVector3D a(body[i].x, body[i].y, body[i].z), b(body[i + 1].x, body[i + 1].y, body[i + 1].z),
            c(body[i + 2].x, body[i + 2].y, body[i + 2].z);
        ASSERT_GT(QVector3D::dotProduct(QVector3D::crossProduct(b - a, c - a), a + b + c), 0.0f) << i;
    }

    QMatrix4x4 model;
    model.rotate(180.0f, QVector3D(0, 0, 1));
    model.rotate(23.0f, QVector3D(1, 1, 0));
    std::vector<Float4> turned, refTurned(body.size());
    ASSERT_TRUE(rig().affineTranslate(body, model.constData(), turned)) << rig().error();
    hostkernels::affineTranslate(body.data(), static_cast<int>(body.size()), model.constData(), refTurned.data());
    std::vector<Float4> spheres = clmesh::assignSpheres(turned);

    // A camera 3 units away whose 48 x 48 grid of rays covers the body.
    QMatrix4x4 projection;
    projection.perspective(12.0f, 1.0f, 0.5f, 100.0f);
    QMatrix4x4 view;
    view.lookAt(QVector3D(1.0f, -2.0f, 2.0f), QVector3D(0, 0, 0), QVector3D(0, 0, 1));
    const QMatrix4x4 inverse = (projection * view).inverted();
    const int viewport[2] = {480, 480};
    std::vector<Float4> samples;
    for (int i = 5; i < 480; i += 10)
        for (int j = 5; j < 480; j += 10)
            samples.push_back({static_cast<float>(i), static_cast<float>(j), 1, 1});
    std::vector<Float4> directions, starts;
    ASSERT_TRUE(rig().rayDirections(samples, inverse.constData(), viewport, directions, starts)) << rig().error();

    ClKernelRig::Detection rays;
    rays.vertex = turned;
    rays.spheres = spheres;
    rays.start = starts;
    rays.direction = directions;
    rays.colors = coloursFor(turned);
    // Shadows first, so the footprint meets codes 0 and 100.
    const Float4 light{40, 25, 10, 0};
    std::vector<Float4> refColours = rays.colors;
    hostkernels::shadowing(turned.data(), static_cast<int>(turned.size()), spheres.data(), light, refColours.data());
    ASSERT_TRUE(rig().shadowing(turned, spheres, light, rays.colors)) << rig().error();
    int shadowed = 0, facingAway = 0;
    for (size_t k = 0; k < turned.size(); k += 3) {
        ASSERT_TRUE(sameColour(rays.colors[k], refColours[k])) << "plate " << k / 3;
        if (rays.colors[k].w == 100.0f) {
            const QVector3D a(turned[k].x, turned[k].y, turned[k].z), b(turned[k + 1].x, turned[k + 1].y, turned[k + 1].z),
                c(turned[k + 2].x, turned[k + 2].y, turned[k + 2].z);
            const QVector3D toLight = QVector3D(light.x, light.y, light.z) - (a + b + c) / 3.0f;
            (QVector3D::dotProduct(QVector3D::crossProduct(b - a, c - a), toLight) < 0 ? facingAway : shadowed)++;
        }
    }
    EXPECT_GT(facingAway, 400);
    EXPECT_GT(shadowed, 5) << "the hollows must cast some shadows";

    const ClKernelRig::Detection reference = [&] {
        ClKernelRig::Detection r = rays;
        r.colors = refColours;
        return referenceOf(r);
    }();
    ASSERT_TRUE(rig().collisionDetection(rays)) << rig().error();
    int observed = 0, observedInShadow = 0;
    for (size_t k = 0; k < turned.size(); ++k)
        ASSERT_TRUE(sameColour(rays.colors[k], reference.colors[k])) << "vertex " << k << ": "
                                                                      << describe(rays.colors[k]) << " vs "
                                                                      << describe(reference.colors[k]);
    for (size_t k = 0; k < turned.size(); k += 3) {
        observed += rays.colors[k].w == 1.0f;
        observedInShadow += rays.colors[k].w == 101.0f;
    }
    EXPECT_GT(observed, 100);
    EXPECT_GT(observedInShadow, 0);

    // FOV mode from the same eye, within a box round the body's middle.
    ClKernelRig::Detection fov;
    fov.vertex = turned;
    fov.spheres = spheres;
    fov.isFov = true;
    const QVector3D eye(1.0f, -2.0f, 2.0f);
    const QVector3D look = (-eye).normalized();
    fov.start = {{eye.x(), eye.y(), eye.z(), 1}};
    fov.direction = {{look.x(), look.y(), look.z(), 0}};
    fov.frustum = boxFrustum(0.15f, -1.0f, 1.0f);
    fov.colors = coloursFor(turned);
    const ClKernelRig::Detection fovReference = referenceOf(fov);
    ASSERT_TRUE(rig().collisionDetection(fov)) << rig().error();
    int visible = 0;
    for (size_t p = 0; p < turned.size() / 3; ++p) {
        ASSERT_EQ(fov.observed[p], fovReference.observed[p]) << "plate " << p;
        ASSERT_TRUE(sameColour(fov.colors[3 * p], fovReference.colors[3 * p])) << "plate " << p;
        visible += fov.observed[p];
    }
    EXPECT_GT(visible, 20);
}

// The detection and shadow kernels walk the plates sphere by sphere and
// cluster by cluster rather than in list order. Where the rule's answer
// depends on the order (of two hits at the same distance a ray keeps the
// earlier polygon in the list), the walk must still give the list's answer.
TEST(SphereGroupedWalk, EqualDistancesKeepTheEarlierPolygonInTheList)
{
    REQUIRE_RIG();
    // Two plates in the plane z = 0, both covering the origin, with their
    // centroids in different level-3 cells; a ray straight down the z axis
    // meets both at exactly t = 2. The first listed sits in the cell of the
    // higher sphere number, so a walk in sphere order meets it second.
    const std::vector<Float4> vertex = {
        {0.02f, 0.02f, 0.0f, 0}, {-0.1f, 0.02f, 0.0f, 0}, {0.02f, -0.1f, 0.0f, 0},  // centroid (-0.02, -0.02)
        {-0.02f, -0.02f, 0.0f, 0}, {0.1f, -0.02f, 0.0f, 0}, {-0.02f, 0.1f, 0.0f, 0}, // centroid (0.02, 0.02)
    };
    ClKernelRig::Detection job = rayJob(vertex, {{0, 0, 2}});
    ASSERT_GT(job.vertex[0].w, job.vertex[3].w) << "the first plate must lie in the later sphere";

    ClKernelRig::Detection sub = job;
    sub.compSubPolygon = true;
    ASSERT_TRUE(rig().collisionDetection(sub)) << rig().error();
    EXPECT_EQ(sub.subPolygonId, 0);

    const ClKernelRig::Detection reference = referenceOf(job);
    ASSERT_TRUE(rig().collisionDetection(job)) << rig().error();
    for (int k = 0; k < 6; ++k) {
        const Float4 expected = k < 3 ? kGreen : kPlateColour;
        EXPECT_TRUE(sameColour(job.colors[k], expected)) << "vertex " << k << ": " << describe(job.colors[k]);
        EXPECT_TRUE(sameColour(reference.colors[k], expected)) << "reference, vertex " << k;
    }
}

// A plate whose sphere index lies outside the tree cannot be filtered by its
// sphere: it stays a candidate for every ray and every light, and so an
// occluder or a hit even where no sphere of the tree is met near it.
TEST(SphereGroupedWalk, PlatesOutsideTheTreeAreAlwaysCandidates)
{
    REQUIRE_RIG();
    for (float index : {600.0f, -3.0f}) {
        SCOPED_TRACE("sphere index " + std::to_string(index));
        std::vector<Float4> vertex;
        clmesh::addPlate(vertex, {0, 0, 0}, {0, 0, 1}, 0.03f);
        clmesh::addPlate(vertex, {0, 0, 0.1f}, {0, 0, 1}, 0.05f);
        std::vector<Float4> spheres = clmesh::assignSpheres(vertex);
        const int occluderSphere = static_cast<int>(vertex[3].w);
        for (int k = 3; k < 6; ++k)
            vertex[k].w = index;
        spheres[1 + occluderSphere].w = -1.0f; // its cell is empty now

        std::vector<Float4> colours = coloursFor(vertex), host = colours;
        const Float4 light{0, 0, 5, 0};
        ASSERT_TRUE(rig().shadowing(vertex, spheres, light, colours)) << rig().error();
        hostkernels::shadowing(vertex.data(), static_cast<int>(vertex.size()), spheres.data(), light, host.data());
        EXPECT_EQ(colours[0].w, 100.0f) << "the plate under the occluder is in shadow";
        EXPECT_EQ(host[0].w, 100.0f);
        EXPECT_EQ(colours[3].w, 0.0f);

        ClKernelRig::Detection job = rayJob(vertex, {{0, 0, 2}});
        job.vertex = vertex;
        job.spheres = spheres;
        ASSERT_TRUE(rig().collisionDetection(job)) << rig().error();
        EXPECT_TRUE(sameColour(job.colors[3], kGreen)) << describe(job.colors[3]);
        EXPECT_TRUE(sameColour(job.colors[0], kPlateColour)) << describe(job.colors[0]);
    }
}

// A soup of plates of every size and orientation, many of them spanning the
// borders of the sphere cells, some with a sphere index outside the tree, and
// colours carrying every state code: rays from several sides and lights near
// and far (the view's light stands 1000 body radii away) must mark exactly
// the plates that the kernels walking the whole list (the benchmark's
// reference) mark on the same device. The plain C++ rule is no exact oracle
// here: rays meeting such plates edge-on to within the last bit round
// differently with the device's fused multiply-adds than with the host's
// separate ones.
TEST(SphereGroupedWalk, MarksWhatTheWholeListWalkMarks)
{
    REQUIRE_RIG();
    ASSERT_TRUE(wholeListRig().ok()) << wholeListRig().error();
    std::mt19937 random(20261217);
    std::uniform_real_distribution<float> position(-0.33f, 0.33f), unit(-1.0f, 1.0f), chance(0.0f, 1.0f);
    std::vector<Float4> vertex;
    for (int p = 0; p < 900; ++p) {
        const Vec c{position(random), position(random), position(random)};
        // Mostly small plates, a few reaching across several cells.
        const float size = chance(random) < 0.85f ? 0.01f + 0.05f * chance(random) : 0.1f + 0.2f * chance(random);
        for (int k = 0; k < 3; ++k)
            vertex.push_back({c.x + size * unit(random), c.y + size * unit(random), c.z + size * unit(random), 0.0f});
    }
    const std::vector<Float4> spheres = clmesh::assignSpheres(vertex);
    // Sphere indices the tree does not have: such plates are never filtered out.
    for (int p : {5, 77, 400, 899})
        for (int k = 0; k < 3; ++k)
            vertex[3 * p + k].w = p % 2 ? 512.0f : -3.0f;

    const float codes[] = {0, 0, 0, 1, 100, 101, 201};
    std::vector<Float4> colours(vertex.size());
    for (size_t p = 0; p < vertex.size() / 3; ++p) {
        const float code = codes[random() % 7];
        for (size_t k = 3 * p; k < 3 * p + 3; ++k)
            colours[k] = {0.5f, 0.4f, 0.3f, code};
    }

    // Shadows: lights on several sides, near and as far as the view places the Sun.
    int shadowedByRule = 0;
    for (const Float4& light : {Float4{3, 1, 2, 0}, Float4{-0.2f, -4, 1, 0}, Float4{200, -150, 210, 0},
                                Float4{-120, 300, -90, 0}}) {
        SCOPED_TRACE("light (" + std::to_string(light.x) + ", " + std::to_string(light.y) + ", "
                     + std::to_string(light.z) + ")");
        std::vector<Float4> device = colours, reference = colours;
        ASSERT_TRUE(wholeListRig().shadowing(vertex, spheres, light, reference)) << wholeListRig().error();
        ASSERT_TRUE(rig().shadowing(vertex, spheres, light, device)) << rig().error();
        int shadowed = 0;
        for (size_t p = 0; p < vertex.size() / 3; ++p) {
            ASSERT_TRUE(sameColour(device[3 * p], reference[3 * p]))
                << "plate " << p << ": " << describe(device[3 * p]) << " vs " << describe(reference[3 * p]);
            shadowed += reference[3 * p].x == 0.1f && colours[3 * p].x != 0.1f;
        }
        EXPECT_GT(shadowed, 50);
        shadowedByRule += shadowed;
    }
    EXPECT_GT(shadowedByRule, 400);

    // Rays: a 30 x 30 grid from each of three sides, one of them from far away.
    struct Eye {
        QVector3D position;
        float fieldOfView;
    };
    for (const Eye& eye : {Eye{{1.5f, 0.4f, 0.3f}, 30.0f}, Eye{{-0.3f, -1.2f, 1.1f}, 30.0f}, Eye{{40, 60, -50}, 1.0f}}) {
        QMatrix4x4 projection;
        projection.perspective(eye.fieldOfView, 1.0f, 0.05f, 1000.0f);
        QMatrix4x4 view;
        view.lookAt(eye.position, QVector3D(0, 0, 0), QVector3D(0, 0, 1));
        const QMatrix4x4 inverse = (projection * view).inverted();
        const int viewport[2] = {480, 480};
        std::vector<Float4> samples;
        for (int i = 8; i < 480; i += 16)
            for (int j = 8; j < 480; j += 16)
                samples.push_back({static_cast<float>(i), static_cast<float>(j), 1, 1});
        ClKernelRig::Detection job;
        job.vertex = vertex;
        job.spheres = spheres;
        ASSERT_TRUE(rig().rayDirections(samples, inverse.constData(), viewport, job.direction, job.start))
            << rig().error();
        job.colors = colours;
        ClKernelRig::Detection reference = job;
        ASSERT_TRUE(wholeListRig().collisionDetection(reference)) << wholeListRig().error();
        ASSERT_TRUE(rig().collisionDetection(job)) << rig().error();
        int marked = 0;
        for (size_t p = 0; p < vertex.size() / 3; ++p) {
            ASSERT_TRUE(sameColour(job.colors[3 * p], reference.colors[3 * p]))
                << "plate " << p << ": " << describe(job.colors[3 * p]) << " vs " << describe(reference.colors[3 * p]);
            marked += job.colors[3 * p].y == 1.0f && colours[3 * p].y != 1.0f;
        }
        EXPECT_GT(marked, 30);
    }
}

namespace {

// Double-precision geometry for placing plates a few rounding units from a ray.
struct D3 {
    double x, y, z;
};
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
D3 unit(D3 a) { return a * (1.0 / std::sqrt(dot(a, a))); }
D3 toD3(const Float4& v) { return {v.x, v.y, v.z}; }
Float4 toFloat4(D3 a, float w = 0.0f)
{
    return {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z), w};
}

// The unit roundoff of single precision, 2^-24.
constexpr double kRoundoff = 5.9604644775390625e-8;

// Scene j: a plate facing the source (the light or the eye) and, a little
// nearer the source, an occluder whose vertex farthest from its first vertex
// lies on the source's ray to the plate, pushed sideways off the ray (away
// from the first vertex) by a distance from slightly inside the triangle to
// about one and a half rounding units of a single-precision intersection
// beyond it. Each occluder is alone in its level-3 sphere, so it is its own
// cluster and the ray passes just at that cluster's reach: single-precision
// Moller-Trumbore meets some of these occluders that the ray misses in exact
// arithmetic, and a bound without a rounding margin passes over them.
struct GrazingScene {
    std::vector<Float4> vertex;   // occluder j is polygon 2j, its plate 2j + 1
    std::vector<Float4> spheres;
    D3 source;
    std::vector<Float4> start, direction; // the rays to the plates (the footprint's; the shadow pass makes its own)
    std::vector<double> offset;           // how far ray j passes outside occluder j, in exact arithmetic
};

enum class Occluder { FaceOn, EdgeOn };

GrazingScene grazingScene(Occluder kind, double sourceDistance, unsigned seed)
{
    GrazingScene scene;
    const D3 towardsSource = unit(D3{0.6, -0.5, 0.62});
    scene.source = towardsSource * sourceDistance;
    const D3 across1 = unit(cross(towardsSource, D3{0, 0, 1}));
    const D3 across2 = cross(towardsSource, across1);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    scene.spheres.assign(hostkernels::kSphereListSize, Float4{0.0f, 0.0f, 0.0f, -1.0f});
    const int plateSphere = hostkernels::kNodeSphereCount - 1; // all the plates share the last sphere
    scene.spheres[1 + plateSphere] = {0.0f, 0.0f, 0.0f, 0.05f};
    const int side = 20;
    for (int j = 0; j < side * side; ++j) {
        const D3 at = across1 * (0.025 * (j / side - side / 2)) + across2 * (0.025 * (j % side - side / 2));
        // The plate, an equilateral triangle facing the source.
        const D3 normal = unit(scene.source - at);
        const D3 u = unit(cross(normal, D3{0, 0, 1})), v = cross(normal, u);
        const D3 corner[3] = {at + u * 0.004, at + (v * 0.866025 - u * 0.5) * 0.004,
                              at + (v * -0.866025 - u * 0.5) * 0.004};
        Float4 plate[3];
        for (int k = 0; k < 3; ++k)
            plate[k] = toFloat4(corner[k], static_cast<float>(plateSphere));
        const D3 centroid = (toD3(plate[0]) + toD3(plate[1]) + toD3(plate[2])) * (1.0 / 3.0);
        const Float4 start = toFloat4(scene.source, 1.0f);
        const Float4 direction = toFloat4(unit(centroid - toD3(start)));
        const D3 o = toD3(start), d = unit(toD3(direction));

        // The occluder, 2 to 7 hundredths before the plate.
        const D3 onRay = o + d * (dot(centroid - o, d) - 0.02 - 0.05 * chance(random));
        const double angle = 6.283185307179586 * chance(random);
        const D3 d1 = unit(cross(d, D3{0, 0, 1})), d2 = cross(d, d1);
        const D3 sideways = d1 * std::cos(angle) + d2 * std::sin(angle);
        const D3 normalOff = cross(d, sideways);
        const double reach = dot(onRay - o, d);
        const double where = chance(random) - 0.15;
        D3 corners[3];
        if (kind == Occluder::FaceOn) {
            // As small as a plate can be and still be met: |e1| |e2| sin 60 just above the determinant cut.
            const double edge = std::sqrt(1.25e-6 * (1.0 + 0.3 * chance(random)));
            const D3 far = onRay + sideways * (where * 1.5 * kRoundoff * reach);
            corners[0] = far + sideways * edge;
            corners[1] = far;
            corners[2] = corners[0] + (sideways * -0.5 + normalOff * 0.866025) * edge;
        } else {
            // A sliver that all but contains the ray: determinant just above the cut, so its
            // intersection strays the most, about k = |e1| |e2| / det times a rounding unit.
            const double width = 0.01 * (0.5 + chance(random)), length = 0.01 * (0.5 + chance(random));
            const double det = 1e-6 * (1.05 + 0.5 * chance(random));
            const double k = width * length / det;
            const D3 far = onRay + sideways * (where * 0.15 * kRoundoff * k * reach);
            corners[0] = far + sideways * width;
            corners[1] = far;
            corners[2] = corners[0] + d * length + normalOff * (det / width);
        }
        Float4 occluder[3];
        for (int k = 0; k < 3; ++k)
            occluder[k] = toFloat4(corners[k], static_cast<float>(j));
        // Front towards the source.
        if (dot(toD3(occluder[1]) - toD3(occluder[0]), cross(d, toD3(occluder[2]) - toD3(occluder[0]))) < 0)
            std::swap(occluder[1], occluder[2]);
        // Exact distance of the ray outside the occluder: from its nearest point,
        // the vertex off the ray, along `sideways` (negative inside).
        const D3 nearVertex = toD3(toFloat4(corners[1]));
        const D3 fromRay = (nearVertex - o) - d * dot(nearVertex - o, d);
        scene.offset.push_back(where < 0 ? -std::sqrt(dot(fromRay, fromRay)) : std::sqrt(dot(fromRay, fromRay)));

        scene.vertex.insert(scene.vertex.end(), occluder, occluder + 3);
        scene.vertex.insert(scene.vertex.end(), plate, plate + 3);
        scene.spheres[1 + j] = toFloat4((toD3(occluder[0]) + toD3(occluder[1]) + toD3(occluder[2])) * (1.0 / 3.0), 0.05f);
        scene.start.push_back(start);
        scene.direction.push_back(direction);
    }
    return scene;
}

} // namespace

// The walk by clusters passes over a cluster only when no plate of it can
// meet the ray, counting the single-precision rounding of the intersection
// test, so rays that only just reach past a cluster's plates must find what
// the walk over every plate finds: occluders met by rounding still shadow
// their plate, and still take the footprint from the plate behind them.
TEST(SphereGroupedWalk, RaysGrazingAClusterFindWhatTheWholeListWalkFinds)
{
    REQUIRE_RIG();
    ASSERT_TRUE(wholeListRig().ok()) << wholeListRig().error();
    struct Row {
        const char* name;
        Occluder kind;
        double sourceDistance;
    };
    const Row rows[] = {
        {"smallest face-on occluders, source 5 away", Occluder::FaceOn, 5.0},
        {"smallest face-on occluders, source 500 away (the view's Sun)", Occluder::FaceOn, 500.0},
        {"edge-on slivers, source 5 away", Occluder::EdgeOn, 5.0},
        {"edge-on slivers, source 500 away", Occluder::EdgeOn, 500.0},
    };
    unsigned seed = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const GrazingScene scene = grazingScene(row.kind, row.sourceDistance, seed++);
        const int scenes = static_cast<int>(scene.offset.size());

        // Shadows.
        std::vector<Float4> reference = coloursFor(scene.vertex), device = reference;
        const Float4 light = toFloat4(scene.source);
        ASSERT_TRUE(wholeListRig().shadowing(scene.vertex, scene.spheres, light, reference)) << wholeListRig().error();
        ASSERT_TRUE(rig().shadowing(scene.vertex, scene.spheres, light, device)) << rig().error();
        int shadowed = 0, lit = 0;
        for (int j = 0; j < scenes; ++j) {
            for (int p : {2 * j, 2 * j + 1})
                ASSERT_TRUE(sameColour(device[3 * p], reference[3 * p]))
                    << "shadow, plate " << p << " (ray " << scene.offset[j] / (kRoundoff * row.sourceDistance)
                    << " rounding units outside): " << describe(device[3 * p]) << " vs " << describe(reference[3 * p]);
            (reference[3 * (2 * j + 1)].w == 100.0f ? shadowed : lit)++;
        }
        // The rays straddle the edge of what rounding lets them meet.
        EXPECT_GT(shadowed, 0);
        EXPECT_GT(lit, 0);

        // Footprint: each ray marks its occluder when it meets it, else the plate behind.
        ClKernelRig::Detection job;
        job.vertex = scene.vertex;
        job.spheres = scene.spheres;
        job.start = scene.start;
        job.direction = scene.direction;
        job.colors = coloursFor(scene.vertex);
        ClKernelRig::Detection whole = job;
        ASSERT_TRUE(wholeListRig().collisionDetection(whole)) << wholeListRig().error();
        ASSERT_TRUE(rig().collisionDetection(job)) << rig().error();
        int metOutside = 0;
        for (int j = 0; j < scenes; ++j) {
            for (int p : {2 * j, 2 * j + 1})
                ASSERT_TRUE(sameColour(job.colors[3 * p], whole.colors[3 * p]))
                    << "footprint, plate " << p << " (ray " << scene.offset[j] << " outside): "
                    << describe(job.colors[3 * p]) << " vs " << describe(whole.colors[3 * p]);
            metOutside += scene.offset[j] > 0.0 && whole.colors[6 * j].w == 1.0f;
        }
        EXPECT_GT(metOutside, 0) << "no ray met an occluder it misses in exact arithmetic";
    }
}

int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(resource);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
