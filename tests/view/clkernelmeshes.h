#ifndef CLKERNELMESHES_H
#define CLKERNELMESHES_H

// Synthetic target meshes for the kernel tests and benchmarks, laid out as the
// kernels take them, with the target's fixed level-3 sphere grid.

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "hostkernels.h"

namespace clmesh {

using hostkernels::Float4;

struct Vec {
    float x, y, z;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec operator*(Vec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float length(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// The 512 level-3 sphere centres of the target's fixed tree: root radius 0.3 at
// the origin, each level's children at the parent centre +- half its radius,
// radius shrinking by 2 and then 1.35 per level.
inline std::vector<Vec> levelThreeCentres(float* radius = nullptr)
{
    static const int signs[8][3] = {{1, 1, 1},  {1, -1, 1},  {-1, -1, 1},  {-1, 1, 1},
                                    {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}};
    std::vector<std::pair<Vec, float>> level{{{0, 0, 0}, 0.3f}};
    for (int depth = 1; depth <= 3; ++depth) {
        std::vector<std::pair<Vec, float>> next;
        for (const auto& parent : level) {
            for (const auto& s : signs) {
                const float half = parent.second / 2.0f;
                const Vec c = parent.first + Vec{s[0] * half, s[1] * half, s[2] * half};
                const float r = depth == 1 ? half : static_cast<float>(parent.second / 1.35);
                next.push_back({c, r});
            }
        }
        level = next;
    }
    if (radius)
        *radius = level[0].second;
    std::vector<Vec> centres;
    for (const auto& s : level)
        centres.push_back(s.first);
    return centres;
}

// Writes each polygon's nearest level-3 sphere into its vertices' w and returns
// the 513-element sphere list (root first, always unflagged).
inline std::vector<Float4> assignSpheres(std::vector<Float4>& vertex)
{
    float radius = 0.0f;
    const std::vector<Vec> centres = levelThreeCentres(&radius);
    std::vector<bool> used(centres.size(), false);
    for (size_t i = 0; i + 2 < vertex.size(); i += 3) {
        const Vec g{(vertex[i].x + vertex[i + 1].x + vertex[i + 2].x) / 3.0f,
                    (vertex[i].y + vertex[i + 1].y + vertex[i + 2].y) / 3.0f,
                    (vertex[i].z + vertex[i + 1].z + vertex[i + 2].z) / 3.0f};
        size_t best = 0;
        float bestDistance = 1e30f;
        for (size_t k = 0; k < centres.size(); ++k) {
            const float d = length(g - centres[k]);
            if (d < bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        used[best] = true;
        for (size_t k = i; k < i + 3; ++k)
            vertex[k].w = static_cast<float>(best);
    }
    std::vector<Float4> spheres{{0.0f, 0.0f, 0.0f, -1.0f}};
    for (size_t k = 0; k < centres.size(); ++k)
        spheres.push_back({centres[k].x, centres[k].y, centres[k].z, used[k] ? radius : -1.0f});
    return spheres;
}

// A triangle centred on c whose front (counter-clockwise side) faces along n,
// which must be one of the coordinate axes or close to them.
inline void addPlate(std::vector<Float4>& vertex, Vec c, Vec n, float size)
{
    Vec u = std::fabs(n.x) < 0.9f ? Vec{1, 0, 0} : Vec{0, 1, 0};
    // u := normalize(u - (u.n) n), v := n x u, so (u, v, n) is right-handed.
    const float un = u.x * n.x + u.y * n.y + u.z * n.z;
    u = u - n * un;
    u = u * (1.0f / length(u));
    const Vec v{n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
    const Vec p[3] = {c + u * size, c + (v * 0.866025f - u * 0.5f) * size, c + (v * -0.866025f - u * 0.5f) * size};
    for (const Vec& q : p)
        vertex.push_back({q.x, q.y, q.z, 0.0f});
}

// A closed bumpy body: an icosahedron subdivided `levels` times (20 * 4^levels
// plates), each vertex pushed out by a deterministic bump of up to `bump`
// times the radius, so the body has hollows that cast shadows. Outward fronts.
inline std::vector<Float4> bumpyBody(int levels, float radius, float bump)
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<Vec> points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                               {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (Vec& p : points)
        p = p * (1.0f / length(p));
    for (int l = 0; l < levels; ++l) {
        std::map<std::pair<int, int>, int> midpoints;
        auto midpoint = [&](int a, int b) {
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = midpoints.find(key);
            if (it != midpoints.end())
                return it->second;
            Vec m = (points[a] + points[b]) * 0.5f;
            points.push_back(m * (1.0f / length(m)));
            midpoints[key] = static_cast<int>(points.size()) - 1;
            return static_cast<int>(points.size()) - 1;
        };
        std::vector<std::array<int, 3>> next;
        for (const auto& f : faces) {
            const int a = midpoint(f[0], f[1]), b = midpoint(f[1], f[2]), c = midpoint(f[2], f[0]);
            next.push_back({f[0], a, c});
            next.push_back({f[1], b, a});
            next.push_back({f[2], c, b});
            next.push_back({a, b, c});
        }
        faces = next;
    }
    for (Vec& p : points) {
        const float wave = std::sin(7.0f * p.x + 1.3f) * std::sin(5.0f * p.y + 0.7f) * std::sin(6.0f * p.z + 2.1f);
        p = p * (radius * (1.0f + bump * wave));
    }
    std::vector<Float4> vertex;
    for (const auto& f : faces)
        for (int k : f)
            vertex.push_back({points[k].x, points[k].y, points[k].z, 0.0f});
    return vertex;
}

// The same kind of body with 20 * n * n plates for any n >= 1: each face of the
// icosahedron cut into an n x n triangular grid. Points on a shared edge are
// computed from the edge's ends in one order, so neighbouring faces meet
// exactly and the body stays closed.
inline std::vector<Float4> bumpyBodyOfSize(int n, float radius, float bump)
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const Vec corners[12] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                             {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                              {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                              {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                              {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    auto onEdge = [&](int a, int b, int k) { // the point k/n of the way from corner a to corner b
        if (a > b) {
            std::swap(a, b);
            k = n - k;
        }
        if (k == 0 || k == n)
            return corners[k == 0 ? a : b];
        return corners[a] + (corners[b] - corners[a]) * (static_cast<float>(k) / static_cast<float>(n));
    };
    auto place = [&](Vec p) {
        p = p * (1.0f / length(p));
        const float wave = std::sin(7.0f * p.x + 1.3f) * std::sin(5.0f * p.y + 0.7f) * std::sin(6.0f * p.z + 2.1f);
        return p * (radius * (1.0f + bump * wave));
    };
    std::vector<Float4> vertex;
    for (const auto& f : faces) {
        // Grid point (i, j): i steps from corner 0 towards corner 1, j towards corner 2.
        auto point = [&](int i, int j) {
            if (j == 0)
                return place(onEdge(f[0], f[1], i));
            if (i == 0)
                return place(onEdge(f[0], f[2], j));
            if (i + j == n)
                return place(onEdge(f[1], f[2], j));
            const Vec a = corners[f[0]];
            return place(a + (corners[f[1]] - a) * (static_cast<float>(i) / static_cast<float>(n))
                         + (corners[f[2]] - a) * (static_cast<float>(j) / static_cast<float>(n)));
        };
        auto addTriangle = [&](Vec a, Vec b, Vec c) {
            for (const Vec& q : {a, b, c})
                vertex.push_back({q.x, q.y, q.z, 0.0f});
        };
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i + j < n; ++i) {
                addTriangle(point(i, j), point(i + 1, j), point(i, j + 1));
                if (i + j + 1 < n)
                    addTriangle(point(i + 1, j), point(i + 1, j + 1), point(i, j + 1));
            }
        }
    }
    return vertex;
}

} // namespace clmesh

#endif // CLKERNELMESHES_H
