#ifndef HOSTKERNELS_H
#define HOSTKERNELS_H

// Plain single-thread C++ versions of the OpenCL kernels in this folder
// (AffineTranslate, compRayDirection, collisionDetection, compShadowing).
// They follow the same rules in the same single-precision steps, so they serve
// as the reference the kernels are checked against and as a fallback for a
// host without an OpenCL device. Header only: include it from anywhere.
//
// Layouts are those of the kernel buffers: four floats per element, polygon k is
// vertices 3k..3k+2, vertex w = level-3 sphere index, colour w = polygon state code
// (read at a polygon's first vertex), sphere list = 513 elements (root, then the
// 512 level-3 spheres; w the radius when the sphere holds polygons, else -1).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace hostkernels {

struct Float4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

constexpr float kEpsilon = 0.000001f;
constexpr float kPi = 3.14159f;          // five decimals, as the kernels turn acos into degrees
constexpr int kNodeSphereCount = 512;
constexpr int kSphereListSize = 513;
constexpr float kNoHitDistance = 1000000.0f;
constexpr float kShadowGrey = 0.1f;
constexpr float kShadowRootThreshold = -0.001f;

// ---- Polygon state code transitions (c = the observing pass's code, 1 for every palette colour)

inline float codeAfterRayHit(float code, float c)
{
    if (code == c)
        return code;
    return code == 0.0f ? c : c + 100.0f;
}

inline float codeAfterFovVisible(float code, float c)
{
    if (code == 0.0f)
        return c;
    if (code == 100.0f && code != c)
        return c + 100.0f;
    return code;
}

inline float codeAfterFacingAway(float code)
{
    if (code == 0.0f)
        return 100.0f;
    if (code > 0.0f && code < 100.0f)
        return code + 200.0f;
    return code;
}

inline float codeAfterOcclusion(float code)
{
    if (code == 0.0f)
        return 100.0f;
    if (code > 0.0f && code < 100.0f)
        return code + 100.0f;
    return code;
}

// ---- Small vector helpers in the kernels' single precision

struct V3 {
    float x, y, z;
};
inline V3 xyz(const Float4& v) { return {v.x, v.y, v.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a) { return {-a.x, -a.y, -a.z}; }
inline V3 operator/(V3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline V3 normalize(V3 a)
{
    const float len = std::sqrt(dot(a, a));
    return {a.x / len, a.y / len, a.z / len};
}

inline float facingAngle(V3 a, V3 b, V3 c, V3 d)
{
    const V3 m = -normalize(cross(b - a, c - a));
    return std::acos(dot(m, d)) * 180.0f / kPi;
}

// Moller-Trumbore with back-face culling; true when the ray meets the
// triangle's front inside its edges, t then holding the distance.
inline bool intersectTriangle(V3 o, V3 d, V3 a, V3 b, V3 c, float& t)
{
    const V3 e1 = b - a;
    const V3 e2 = c - a;
    const V3 p = cross(d, e2);
    const float det = dot(e1, p);
    if (det < kEpsilon)
        return false;
    const float inv = 1.0f / det;
    const V3 s = o - a;
    const float u = dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f)
        return false;
    const V3 q = cross(s, e1);
    const float v = dot(d, q) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    t = dot(e2, q) * inv;
    return true;
}

inline float planeDistance(V3 o, V3 d, V3 a, V3 b, V3 c)
{
    const V3 e1 = b - a;
    const V3 e2 = c - a;
    const V3 p = cross(d, e2);
    const float inv = 1.0f / dot(e1, p);
    const V3 q = cross(o - a, e1);
    return dot(e2, q) * inv;
}

// Flags the level-3 spheres met by a ray of unit direction d; false when the
// root sphere is missed.
inline bool sphereFilter(V3 o, V3 d, const Float4* spheres, float rootThreshold, bool useDirectionLength,
                         unsigned char* isHitNodeSphere)
{
    const float dd = useDirectionLength ? dot(d, d) : 1.0f;
    float radius2 = spheres[0].w * spheres[0].w;
    V3 xc = o - xyz(spheres[0]);
    float b = dot(xc, d);
    float disc = b * b - dd * (dot(xc, xc) - radius2);
    if (disc < rootThreshold)
        return false;
    float tn = -b - std::sqrt(disc);
    float tp = -b + std::sqrt(disc);
    if (tn < 0.0f && tp < 0.0f)
        return false;

    for (int i = 1; i < kSphereListSize; ++i) {
        if (spheres[i].w > 0.0f) {
            radius2 = spheres[i].w * spheres[i].w;
            break;
        }
    }
    for (int i = 1; i < kSphereListSize; ++i) {
        isHitNodeSphere[i - 1] = 0;
        if (spheres[i].w <= 0.0f)
            continue;
        xc = o - xyz(spheres[i]);
        b = dot(xc, d);
        disc = b * b - dd * (dot(xc, xc) - radius2);
        if (disc < 0.0f)
            continue;
        tn = -b - std::sqrt(disc);
        tp = -b + std::sqrt(disc);
        if (tn < 0.0f && tp < 0.0f)
            continue;
        isHitNodeSphere[i - 1] = 1;
    }
    return true;
}

inline bool sphereFlagOf(const unsigned char* isHitNodeSphere, float w)
{
    const int index = static_cast<int>(std::round(w));
    if (index < 0 || index >= kNodeSphereCount)
        return true;
    return isHitNodeSphere[index] != 0;
}

// ---- Plates grouped by sphere

// Group kNodeSphereCount collects the polygons whose sphere index lies outside
// the tree: sphereFlagOf never filters them out.
constexpr int kSphereGroupCount = kNodeSphereCount + 1;

// The group of a polygon whose first vertex has w: its rounded sphere index as
// sphereFlagOf reads it, or the last group when that index is outside the tree.
inline int sphereGroupOf(float w)
{
    const float index = std::round(w);
    return index >= 0.0f && index < static_cast<float>(kNodeSphereCount) ? static_cast<int>(index)
                                                                          : kNodeSphereCount;
}

// Plates grouped by sphere, and each group cut into small clusters of nearby
// plates. Group s is clusters start[s] .. start[s + 1] - 1; cluster c is the
// polygon numbers plates[cluster[c].first] .. plates[cluster[c].end - 1], and
// cluster[c].anchor is the first vertex of its first polygon. bound[c] bounds
// the cluster about that vertex: x is the largest distance of a vertex of its
// polygons from it, y the largest |e1| |e2| of its polygons divided by
// kEpsilon, z the anchor's distance from the origin; x and y bound how far a
// single-precision intersection can stray (see the kernels). All are rounded
// up and hold under any rotation of the vertices about the origin, so the
// grouping holds until the vertex list changes. cluster[c].group is the group
// the cluster belongs to.
//
// The clusters of all groups are also the leaves of one binary tree of
// nearby clusters, node[0] its root, laid out depth first: a node's subtree
// is node[n] .. node[node[n].skip - 1], so a walk that passes over a node
// goes on at its skip. node[n].cluster is the cluster of a leaf (-1 for an
// inner node) and nodeBound[n] bounds all the node's polygons about its
// anchor vertex as bound does a cluster's.
struct PlateCluster {
    int first = 0, end = 0, anchor = 0, group = 0;
};

struct ClusterNode {
    int cluster = -1, anchor = 0, skip = 0, unused = 0;
};

struct SphereGroups {
    std::vector<int> start;
    std::vector<PlateCluster> cluster;
    std::vector<Float4> bound;
    std::vector<int> plates;
    std::vector<ClusterNode> node;
    std::vector<Float4> nodeBound;
};

constexpr int kClusterSize = 8;

namespace detail {

// Reorders items[first, end) about its middle so that the first half holds
// the items of the lower centres along the longest side of their extent
// (ties by number); returns the middle.
inline int halveAtMedian(std::vector<int>& items, int first, int end, const std::vector<V3>& centre)
{
    V3 low = centre[items[first]], high = low;
    for (int k = first; k < end; ++k) {
        const V3 c = centre[items[k]];
        low = {std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z)};
        high = {std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z)};
    }
    const V3 size = high - low;
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : (size.y >= size.z ? 1 : 2);
    auto along = [&](int p) { return axis == 0 ? centre[p].x : axis == 1 ? centre[p].y : centre[p].z; };
    const int middle = first + (end - first) / 2;
    std::nth_element(items.begin() + first, items.begin() + middle, items.begin() + end,
                     [&](int a, int b) { return along(a) < along(b) || (along(a) == along(b) && a < b); });
    return middle;
}

// Cuts plates[first, end) at the median centroid of its longest side until
// each piece holds at most kClusterSize polygons.
inline void cutIntoClusters(std::vector<int>& plates, int first, int end, const std::vector<V3>& centroid,
                            std::vector<PlateCluster>& out)
{
    if (end - first <= kClusterSize) {
        out.push_back({first, end, 3 * plates[first], 0});
        return;
    }
    const int middle = halveAtMedian(plates, first, end, centroid);
    cutIntoClusters(plates, first, middle, centroid, out);
    cutIntoClusters(plates, middle, end, centroid, out);
}

// The bound of the polygons `plates` about the vertex nearest the middle of
// their extent; k is the largest |e1| |e2| / kEpsilon among them (worked out
// by the caller).
inline Float4 boundAbout(const Float4* vertex, const std::vector<int>& plates, double k, int* anchorOut)
{
    double low[3] = {1e300, 1e300, 1e300}, high[3] = {-1e300, -1e300, -1e300};
    for (int p : plates)
        for (int n = 0; n < 3; ++n) {
            const Float4& v = vertex[3 * p + n];
            const double c[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], c[a]);
                high[a] = std::max(high[a], c[a]);
            }
        }
    const double middle[3] = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    auto distance2 = [](const Float4& v, const double* to) {
        const double dx = v.x - to[0], dy = v.y - to[1], dz = v.z - to[2];
        return dx * dx + dy * dy + dz * dz;
    };
    int anchor = 3 * plates.front();
    double nearest = distance2(vertex[anchor], middle);
    for (int p : plates)
        for (int n = 0; n < 3; ++n) {
            const int index = 3 * p + n;
            const double d = distance2(vertex[index], middle);
            if (d < nearest) {
                nearest = d;
                anchor = index;
            }
        }
    const Float4& a = vertex[anchor];
    const double at[3] = {a.x, a.y, a.z};
    const double origin[3] = {0.0, 0.0, 0.0};
    double reach = 0.0;
    for (int p : plates)
        for (int n = 0; n < 3; ++n)
            reach = std::max(reach, distance2(vertex[3 * p + n], at));
    *anchorOut = anchor;
    return {static_cast<float>(std::sqrt(reach) * (1.0 + 1e-5)), static_cast<float>(k * (1.0 + 1e-5)),
            static_cast<float>(std::sqrt(distance2(a, origin)) * (1.0 + 1e-5)), 0.0f};
}

// Builds the tree over clusters[first, end) (cluster numbers, reordered in
// place) by halving at the median centre along the longest side.
struct TreeBuild {
    const Float4* vertex;
    SphereGroups& groups;
    std::vector<V3> centre; // per cluster

    void build(std::vector<int>& clusters, int first, int end)
    {
        const int n = static_cast<int>(groups.node.size());
        groups.node.emplace_back();
        groups.nodeBound.emplace_back();
        if (end - first == 1) {
            const int c = clusters[first];
            groups.node[n] = {c, groups.cluster[c].anchor, n + 1, 0};
            groups.nodeBound[n] = groups.bound[c];
            return;
        }
        const int middle = halveAtMedian(clusters, first, end, centre);
        build(clusters, first, middle);
        build(clusters, middle, end);
        std::vector<int> polygons;
        double largestK = 0.0;
        for (int i = first; i < end; ++i) {
            const PlateCluster& c = groups.cluster[clusters[i]];
            polygons.insert(polygons.end(), groups.plates.begin() + c.first, groups.plates.begin() + c.end);
            largestK = std::max(largestK, static_cast<double>(groups.bound[clusters[i]].y));
        }
        int anchor = 0;
        groups.nodeBound[n] = boundAbout(vertex, polygons, largestK, &anchor);
        groups.node[n] = {-1, anchor, static_cast<int>(groups.node.size()), 0};
    }
};

} // namespace detail

inline SphereGroups groupBySphere(const Float4* vertex, int vertexCount)
{
    SphereGroups groups;
    const int polygonCount = vertexCount > 0 ? vertexCount / 3 : 0;
    std::vector<int> groupOf(static_cast<std::size_t>(polygonCount));
    std::vector<int> count(kSphereGroupCount + 1, 0);
    std::vector<V3> centroid(static_cast<std::size_t>(polygonCount));
    for (int p = 0; p < polygonCount; ++p) {
        groupOf[p] = sphereGroupOf(vertex[3 * p].w);
        ++count[groupOf[p] + 1];
        centroid[p] = (xyz(vertex[3 * p]) + xyz(vertex[3 * p + 1]) + xyz(vertex[3 * p + 2])) / 3.0f;
    }
    for (int s = 0; s < kSphereGroupCount; ++s)
        count[s + 1] += count[s];
    std::vector<int> next(count.begin(), count.end() - 1);
    groups.plates.resize(static_cast<std::size_t>(polygonCount));
    for (int p = 0; p < polygonCount; ++p)
        groups.plates[next[groupOf[p]]++] = p;

    groups.start.assign(kSphereGroupCount + 1, 0);
    for (int s = 0; s < kSphereGroupCount; ++s) {
        groups.start[s] = static_cast<int>(groups.cluster.size());
        if (count[s + 1] > count[s])
            detail::cutIntoClusters(groups.plates, count[s], count[s + 1], centroid, groups.cluster);
        for (std::size_t c = static_cast<std::size_t>(groups.start[s]); c < groups.cluster.size(); ++c)
            groups.cluster[c].group = s;
    }
    groups.start[kSphereGroupCount] = static_cast<int>(groups.cluster.size());

    for (const PlateCluster& c : groups.cluster) {
        const Float4& anchor = vertex[c.anchor];
        double reach = 0.0, edges = 0.0;
        for (int k = c.first; k < c.end; ++k) {
            const int i = 3 * groups.plates[k];
            double corner[3][3];
            for (int n = 0; n < 3; ++n) {
                corner[n][0] = vertex[i + n].x;
                corner[n][1] = vertex[i + n].y;
                corner[n][2] = vertex[i + n].z;
                const double dx = corner[n][0] - anchor.x, dy = corner[n][1] - anchor.y, dz = corner[n][2] - anchor.z;
                reach = std::max(reach, std::sqrt(dx * dx + dy * dy + dz * dz));
            }
            double e1 = 0.0, e2 = 0.0;
            for (int a = 0; a < 3; ++a) {
                e1 += (corner[1][a] - corner[0][a]) * (corner[1][a] - corner[0][a]);
                e2 += (corner[2][a] - corner[0][a]) * (corner[2][a] - corner[0][a]);
            }
            edges = std::max(edges, std::sqrt(e1 * e2));
        }
        const double anchorLength =
            std::sqrt(double(anchor.x) * anchor.x + double(anchor.y) * anchor.y + double(anchor.z) * anchor.z);
        groups.bound.push_back({static_cast<float>(reach * (1.0 + 1e-5)),
                                static_cast<float>(edges * (1.0 + 1e-5) / kEpsilon),
                                static_cast<float>(anchorLength * (1.0 + 1e-5)), 0.0f});
    }

    if (groups.cluster.empty())
        return groups;
    detail::TreeBuild tree{vertex, groups, {}};
    std::vector<int> clusters(groups.cluster.size());
    for (std::size_t c = 0; c < groups.cluster.size(); ++c) {
        const PlateCluster& cluster = groups.cluster[c];
        V3 low = xyz(vertex[3 * groups.plates[cluster.first]]), high = low;
        for (int k = cluster.first; k < cluster.end; ++k)
            for (int n = 0; n < 3; ++n) {
                const V3 v = xyz(vertex[3 * groups.plates[k] + n]);
                low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
                high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
            }
        tree.centre.push_back((low + high) / 2.0f);
        clusters[c] = static_cast<int>(c);
    }
    tree.build(clusters, 0, static_cast<int>(clusters.size()));
    return groups;
}

// A device buffer may not be empty: a list without polygons still gets one
// entry in each list, a tree of one node that holds nothing.
inline void padForDevice(SphereGroups& groups)
{
    groups.cluster.emplace_back();
    groups.bound.emplace_back();
    groups.plates.push_back(0);
    if (groups.node.empty()) {
        groups.node.push_back({-1, -1, 1, 0});
        groups.nodeBound.emplace_back();
    }
}

// ---- The kernels

// Upper-left 3x3 of the column-major matrix m applied to every vertex, w copied.
inline void affineTranslate(const Float4* vertex, int vertexCount, const float* m, Float4* translated)
{
    for (int k = 0; k < vertexCount; ++k) {
        const Float4& v = vertex[k];
        translated[k] = {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
                         v.x * m[2] + v.y * m[6] + v.z * m[10], v.w};
    }
}

// Window positions (pixels, y upwards) to ray starts on the near plane and unit
// directions; m is the column-major inverse of projection x modelview,
// viewport = (width, height).
inline void rayDirections(const Float4* samples, int sampleCount, const float* m, const int* viewport,
                          Float4* rayDirection, Float4* screenNear)
{
    auto unproject = [m](float x, float y, float z) {
        Float4 r;
        r.x = x * m[0] + y * m[4] + z * m[8] + 1.0f * m[12];
        r.y = x * m[1] + y * m[5] + z * m[9] + 1.0f * m[13];
        r.z = x * m[2] + y * m[6] + z * m[10] + 1.0f * m[14];
        r.w = x * m[3] + y * m[7] + z * m[11] + 1.0f * m[15];
        return Float4{r.x / r.w, r.y / r.w, r.z / r.w, r.w / r.w};
    };
    for (int n = 0; n < sampleCount; ++n) {
        const float dx = 2.0f * samples[n].x / static_cast<float>(viewport[0]) - 1.0f;
        const float dy = 2.0f * samples[n].y / static_cast<float>(viewport[1]) - 1.0f;
        const Float4 nearPoint = unproject(dx, dy, -1.0f);
        const Float4 farPoint = unproject(dx, dy, 1.0f);
        screenNear[n] = nearPoint;
        const V3 d = normalize(xyz(farPoint) - xyz(nearPoint));
        rayDirection[n] = {d.x, d.y, d.z, 0.0f};
    }
}

// Ray mode of collisionDetection: each ray observes the nearest front-facing
// polygon it meets among those whose sphere it crosses. With compSubPolygon
// only subPolygonId receives the hit polygon's first-vertex index.
inline void collisionRayMode(const Float4* vertex, int vertexCount, const Float4* start,
                             const Float4* rayDirection, int rayCount, const Float4* spheres,
                             const Float4& passColor, bool compSubPolygon, Float4* colors, int* subPolygonId)
{
    unsigned char flags[kNodeSphereCount];
    for (int id = 0; id < rayCount; ++id) {
        const V3 o = xyz(start[id]);
        const V3 d = xyz(rayDirection[id]);
        if (!sphereFilter(o, d, spheres, 0.0f, false, flags))
            continue;
        int hit = -1;
        float tmin = kNoHitDistance;
        for (int i = 0; i + 2 < vertexCount; i += 3) {
            if (!sphereFlagOf(flags, vertex[i].w))
                continue;
            const V3 a = xyz(vertex[i]), b = xyz(vertex[i + 1]), c = xyz(vertex[i + 2]);
            if (facingAngle(a, b, c, d) > 90.0f)
                continue;
            float t;
            if (intersectTriangle(o, d, a, b, c, t) && t > 0.0f && t < tmin) {
                hit = i;
                tmin = t;
            }
        }
        if (hit < 0)
            continue;
        if (compSubPolygon) {
            if (subPolygonId)
                *subPolygonId = hit;
            continue;
        }
        const float code = colors[hit].w;
        if (code == passColor.w)
            continue;
        const float newCode = codeAfterRayHit(code, passColor.w);
        for (int k = hit; k < hit + 3; ++k)
            colors[k] = {passColor.x, passColor.y, passColor.z, newCode};
    }
}

// FOV mode of collisionDetection: a polygon in the frustum (six planes, normals
// inwards), facing the first ray and with nothing between it and the first ray's
// start is observed.
inline void collisionFovMode(const Float4* vertex, int vertexCount, const Float4& start0, const Float4& direction0,
                             const Float4& passColor, const Float4* frustum, Float4* colors,
                             unsigned char* isPolygonIdObserved)
{
    const V3 o = xyz(start0);
    for (int i = 0; i + 2 < vertexCount; i += 3) {
        const V3 a = xyz(vertex[i]), b = xyz(vertex[i + 1]), c = xyz(vertex[i + 2]);
        bool outside = false;
        for (int k = 0; k < 6 && !outside; ++k) {
            const V3 n = xyz(frustum[k]);
            const int count = (dot(n, a) + frustum[k].w < 0.0f) + (dot(n, b) + frustum[k].w < 0.0f)
                              + (dot(n, c) + frustum[k].w < 0.0f);
            outside = count >= 2;
        }
        if (outside || facingAngle(a, b, c, xyz(direction0)) >= 90.0f)
            continue;
        const V3 r = normalize((a + b + c) / 3.0f - o);
        const float tmin = planeDistance(o, r, a, b, c);
        bool occluded = false;
        for (int j = 0; j + 2 < vertexCount && !occluded; j += 3) {
            if (j == i)
                continue;
            const V3 oa = xyz(vertex[j]), ob = xyz(vertex[j + 1]), oc = xyz(vertex[j + 2]);
            if (facingAngle(oa, ob, oc, r) >= 90.0f)
                continue;
            float t;
            occluded = intersectTriangle(o, r, oa, ob, oc, t) && t > 0.0f && t < tmin;
        }
        if (occluded)
            continue;
        isPolygonIdObserved[i / 3] = 1;
        const float code = colors[i].w;
        if (code == passColor.w)
            continue;
        const float newCode = codeAfterFovVisible(code, passColor.w);
        for (int k = i; k < i + 3; ++k)
            colors[k] = {passColor.x, passColor.y, passColor.z, newCode};
    }
}

// compShadowing for polygons [firstPolygon, endPolygon): facing away from the
// light, or the first other polygon (list order) between the light and the
// polygon's centroid, darkens it. Each polygon reads only its own colour, so
// ranges may run in any order.
inline void shadowing(const Float4* vertex, int vertexCount, const Float4* spheres, const Float4& lightPos,
                      Float4* colors, int firstPolygon = 0, int endPolygon = -1)
{
    const V3 light = xyz(lightPos);
    const int polygonCount = vertexCount / 3;
    if (endPolygon < 0 || endPolygon > polygonCount)
        endPolygon = polygonCount;
    unsigned char flags[kNodeSphereCount];
    for (int g = firstPolygon; g < endPolygon; ++g) {
        const int i = 3 * g;
        const V3 a = xyz(vertex[i]), b = xyz(vertex[i + 1]), c = xyz(vertex[i + 2]);
        const V3 r = normalize((a + b + c) / 3.0f - light);
        const V3 e1 = b - a;
        const V3 e2 = c - a;
        const float det = dot(e1, cross(r, e2));
        const float code = colors[i].w;
        if (det < kEpsilon) {
            if (code == 0.0f) {
                for (int k = i; k < i + 3; ++k)
                    colors[k] = {kShadowGrey, kShadowGrey, kShadowGrey, 100.0f};
            } else if (code > 0.0f && code < 100.0f) {
                for (int k = i; k < i + 3; ++k)
                    colors[k].w = codeAfterFacingAway(code);
            }
            continue;
        }
        const V3 q = cross(light - a, e1);
        const float tmin = dot(e2, q) * (1.0f / det);
        if (!sphereFilter(light, r, spheres, kShadowRootThreshold, true, flags))
            continue;
        bool occluded = false;
        for (int j = 0; j + 2 < vertexCount && !occluded; j += 3) {
            if (j == i || !sphereFlagOf(flags, vertex[j].w))
                continue;
            float t;
            occluded = intersectTriangle(light, r, xyz(vertex[j]), xyz(vertex[j + 1]), xyz(vertex[j + 2]), t)
                       && t > 0.0f && t < tmin;
        }
        if (!occluded)
            continue;
        const float newCode = codeAfterOcclusion(code);
        for (int k = i; k < i + 3; ++k)
            colors[k] = {kShadowGrey, kShadowGrey, kShadowGrey, newCode};
    }
}

} // namespace hostkernels

#endif // HOSTKERNELS_H
