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

#include <cmath>
#include <cstddef>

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
