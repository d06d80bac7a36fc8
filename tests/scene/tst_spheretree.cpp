// The fixed sphere tree and the decoding of polygon state codes.
#include "shadowlists.h"
#include "spheretree.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cmath>

namespace {

// Each construction runs a full build, so every instance starts with all spheres unflagged; the
// membership cases rely on this by making a new one per case.
struct Tree
{
    boundingShpere root;
    QVector<boundingShpere> l1, l2, l3;
    Tree() { spheretree::build(root, l1, l2, l3); }
};

// Linear search with a 1e-6 tolerance. It returns -1 when no centre matches, so callers assert a
// non-negative result before indexing with it.
int indexOfCentre(const QVector<boundingShpere>& spheres, const QVector3D& c)
{
    for (int i = 0; i < spheres.size(); ++i)
        if ((spheres[i].center - c).length() < 1e-6f)
            return i;
    return -1;
}

} // namespace

TEST(SphereTree, LevelsRadiiAndIndices)
{
    Tree t;
    // Each level holds eight times as many spheres as the one above: 8, 64, then 512.
    ASSERT_EQ(t.l1.size(), 8);
    ASSERT_EQ(t.l2.size(), 64);
    ASSERT_EQ(t.l3.size(), 512);
    EXPECT_FLOAT_EQ(t.root.radius, 0.3f);
    EXPECT_FLOAT_EQ(t.l1[5].radius, 0.15f);
    EXPECT_FLOAT_EQ(t.l2[17].radius, 0.1111111f);
    EXPECT_FLOAT_EQ(t.l3[300].radius, 0.08230453f);

    struct Case { int index; QVector3D centre; };
    // The case comments fix the leaf order: index = 64 * level-1 sphere + 8 * child + grandchild.
    // So 6 * 64 is the first grandchild of level-1 sphere 6, and index 1 is child 1 of the first
    // child of sphere 0.
    const Case cases[] = {
        {0, {0.2805556f, 0.2805556f, 0.2805556f}},
        {511, {-0.2805556f, 0.2805556f, -0.2805556f}},
        // Child 1 (+ - +) of child 0 of level-1 sphere 0.
        {1, {0.2805556f, 0.1694445f, 0.2805556f}},
        // Child 0 of child 0 of level-1 sphere 6 (- - -).
        {6 * 64, {-0.0194444f, -0.0194444f, -0.0194444f}},
    };
    for (const Case& c : cases)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(t.l3[c.index].center[axis], c.centre[axis], 1e-6f) << c.index;
    // Level-1 sphere 2 lies in the (- - +) octant, at half the root radius from the origin on each
    // axis.
    EXPECT_NEAR(t.l1[2].center.x(), -0.15f, 1e-7f);
    EXPECT_NEAR(t.l1[2].center.y(), -0.15f, 1e-7f);
    EXPECT_NEAR(t.l1[2].center.z(), 0.15f, 1e-7f);

    // The 512 centres are every combination of eight values per axis.
    QVector<float> xs;
    // Collects the distinct x values of the leaf centres. Eight distinct values, with the same on
    // the other axes, means the leaves form an 8 x 8 x 8 grid.
    for (const boundingShpere& s : qAsConst(t.l3)) {
        bool seen = false;
        for (float v : xs)
            seen |= std::fabs(v - s.center.x()) < 1e-6f;
        if (!seen)
            xs.append(s.center.x());
    }
    EXPECT_EQ(xs.size(), 8);

    // A rebuild gives the same grid, unflagged.
    t.l3[7].setIsInPolygons(1);
    spheretree::build(t.root, t.l1, t.l2, t.l3);
    EXPECT_EQ(t.l3.size(), 512);
    EXPECT_EQ(t.l3[7].isInPolygons, 0);
}

TEST(SphereTree, FourVectors)
{
    Tree t;
    // An unflagged sphere reports w = -1 in place of its radius. The root is never flagged by
    // nearestMember, so it stays -1 throughout.
    EXPECT_EQ(t.root.toVector4D(), QVector4D(0, 0, 0, -1));
    const QVector4D empty = t.l3[0].toVector4D();
    EXPECT_EQ(empty.w(), -1.0f);
    // Looking up a leaf's own centre flags that leaf. From then on its four-vector carries the
    // real radius in w.
    spheretree::nearestMember(t.l3, t.l3[0].center);
    EXPECT_EQ(t.l3[0].toVector4D(), QVector4D(t.l3[0].center, t.l3[0].radius));
    EXPECT_FLOAT_EQ(t.l3[0].toVector4D().w(), 0.08230453f);
    EXPECT_EQ(t.root.toVector4D().w(), -1.0f);
}

TEST(SphereTree, Membership)
{
    Tree t;
    const int right = indexOfCentre(t.l3, {0.2805556f, 0.2805556f, 0.2805556f});
    const int left = indexOfCentre(t.l3, {0.1694445f, 0.2805556f, 0.2805556f});
    ASSERT_GE(right, 0);
    ASSERT_GE(left, 0);
    struct Case { const char* name; QVector3D p; int expected; };
    const Case cases[] = {
        {"on a centre", t.l3[77].center, 77},
        {"far outside the cube", {10, 10, 10}, 0},
        {"far outside, other corner", {-10, 10, -10}, 511},
        {"exact tie takes the lower index", (t.l3[right].center + t.l3[left].center) / 2.0f, std::min(right, left)},
    };
    for (const Case& c : cases) {
        // nearestMember flags the sphere it returns, so a fresh tree per case lets the count below
        // prove exactly one flag per lookup.
        Tree fresh;
        EXPECT_EQ(spheretree::nearestMember(fresh.l3, c.p), c.expected) << c.name;
        EXPECT_EQ(fresh.l3[c.expected].isInPolygons, 1) << c.name;
        int flagged = 0;
        for (const boundingShpere& s : qAsConst(fresh.l3))
            flagged += s.isInPolygons;
        EXPECT_EQ(flagged, 1) << c.name;
    }

    // Random points agree with a brute-force nearest centre.
    QRandomGenerator rng(12345);
    // Points span [-0.5, 0.5) on each axis, beyond the outermost centres at about ±0.28. The
    // strict < in the brute force keeps the lowest index on ties, matching the tie rule tested
    // above.
    for (int n = 0; n < 2000; ++n) {
        const QVector3D p(float(rng.generateDouble() - 0.5), float(rng.generateDouble() - 0.5),
                          float(rng.generateDouble() - 0.5));
        int best = 0;
        for (int i = 1; i < 512; ++i)
            if ((t.l3[i].center - p).lengthSquared() < (t.l3[best].center - p).lengthSquared())
                best = i;
        EXPECT_EQ(spheretree::nearestMember(t.l3, p), best);
    }
}

TEST(SphereTree, AssignMembersWritesTheIndexIntoEveryCorner)
{
    Tree t;
    // Vertices are read three at a time as triangles. Each triangle's nearest leaf index is
    // written into w of all three corners. A trailing vertex outside a whole triangle keeps its w
    // of 1.
    QVector<QVector4D> soup = {
        {0.28f, 0.28f, 0.28f, 1}, {0.29f, 0.28f, 0.28f, 1}, {0.28f, 0.29f, 0.28f, 1},
        {-0.28f, 0.28f, -0.28f, 1}, {-0.29f, 0.28f, -0.28f, 1}, {-0.28f, 0.29f, -0.28f, 1},
        {0, 0, 0, 1}, // a stray vertex beyond the last whole triangle
    };
    spheretree::assignMembers(t.l3, soup);
    EXPECT_EQ(soup[0].w(), 0.0f);
    EXPECT_EQ(soup[2].w(), 0.0f);
    EXPECT_EQ(soup[3].w(), 511.0f);
    EXPECT_EQ(soup[5].w(), 511.0f);
    EXPECT_EQ(soup[6].w(), 1.0f);

    Tree none;
    QVector<QVector4D> empty;
    // An empty soup flags no leaf, so every four-vector keeps w = -1.
    spheretree::assignMembers(none.l3, empty);
    for (const boundingShpere& s : qAsConst(none.l3))
        EXPECT_EQ(s.toVector4D().w(), -1.0f);
}

TEST(SphereTree, CentroidIsComponentMean)
{
    // The expected values are summed in float, divided in double, and then cast back, within
    // EXPECT_FLOAT_EQ's tolerance of the function's result.
    const QVector3D c = spheretree::centroid({0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 1.0f});
    EXPECT_FLOAT_EQ(c.x(), float((0.1f + 0.4f + 0.7f) / 3.0));
    EXPECT_FLOAT_EQ(c.y(), float((0.2f + 0.5f + 0.8f) / 3.0));
    EXPECT_FLOAT_EQ(c.z(), float((0.3f + 0.6f + 1.0f) / 3.0));
}

TEST(ShadowLists, DecodingTable)
{
    const QVector4D def(0.6f, 0.6f, 0.6f, 0.0f);
    const QVector4D grey = shadowGrey();
    // One polygon per row; its corners carry distinct rgb so copies are visible.
    struct Case
    {
        float code;
        bool reset;
        // Expected first-corner colour in each list; "copy" means buffer rgb with w = folded.
        bool copy;
        float folded;
        QVector4D a, b;
    };
    // With reset set, no code copies the buffer. For example, code 101 gives grey and default
    // rather than a copy with w = 1, and code 200 falls to default in both lists.
    const Case cases[] = {
        {0, false, false, 0, def, def},
        {1, false, true, 1, {}, {}},
        {100, false, false, 0, grey, def},
        {101, false, true, 1, {}, {}},
        {201, false, true, 1, {}, {}},
        {150.5f, false, true, 50.5f, {}, {}},
        {200, false, true, 200, {}, {}},
        {0, true, false, 0, def, def},
        {1, true, false, 0, def, def},
        {100, true, false, 0, grey, def},
        {101, true, false, 0, grey, def},
        {201, true, false, 0, grey, def},
        {200, true, false, 0, def, def},
    };
    for (const Case& c : cases) {
        // All three corners carry the same code in w and distinct rgb, so a copy can be told apart
        // from a fixed colour.
        const QVector4D buffer[3] = {{0.1f, 0.2f, 0.3f, c.code}, {0.4f, 0.5f, 0.6f, c.code}, {0, 1, 0, c.code}};
        QVector<QVector4D> a, b;
        decodeShadowLists(buffer, 3, def, c.reset, a, b);
        ASSERT_EQ(a.size(), 3);
        ASSERT_EQ(b.size(), 3);
        for (int v = 0; v < 3; ++v) {
            if (c.copy) {
                QVector4D expected = buffer[v];
                expected.setW(c.folded);
                EXPECT_EQ(a[v], expected) << c.code << " reset " << c.reset;
                EXPECT_EQ(b[v], expected) << c.code << " reset " << c.reset;
            } else {
                EXPECT_EQ(a[v], c.a) << c.code << " reset " << c.reset;
                EXPECT_EQ(b[v], c.b) << c.code << " reset " << c.reset;
            }
        }
    }
}

TEST(ShadowLists, CodeIsReadAtTheFirstCornerAndListsAreReplaced)
{
    const QVector4D def(0.5f, 0.5f, 0.5f, 0.0f);
    // Polygon 0: first corner 100, others 0 -> whole polygon in shadow.
    // Polygon 1: first corner 0, others 100 -> whole polygon default.
    const QVector<QVector4D> buffer = {{1, 0, 0, 100}, {1, 0, 0, 0}, {1, 0, 0, 0},
                                       {0, 1, 0, 0},   {0, 1, 0, 100}, {0, 1, 0, 100},
                                       {9, 9, 9, 1}}; // a stray entry past the last whole polygon
    // Both lists start with 50 entries. After decoding they hold exactly six, which shows the
    // lists are replaced, not appended to, and that the stray seventh entry is dropped.
    QVector<QVector4D> a(50), b(50);
    decodeShadowLists(buffer.constData(), buffer.size(), def, false, a, b);
    ASSERT_EQ(a.size(), 6);
    ASSERT_EQ(b.size(), 6);
    // Only each polygon's first corner code counts: polygon 0 is all grey in a although two of its
    // corners say 0.
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(a[v], shadowGrey());
        EXPECT_EQ(b[v], def);
        EXPECT_EQ(a[3 + v], def);
    }
    // A null buffer with a count of zero leaves both lists empty.
    decodeShadowLists(nullptr, 0, def, false, a, b);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_TRUE(b.isEmpty());
}
