#ifndef TESTDSK_H
#define TESTDSK_H

// Small type-2 DSK files made on the spot with the toolkit's own writers, for
// the coverage tests and benchmarks: any mesh, a sphere, and coarse meshes of
// a real shape (a latitude-longitude grid laid onto an existing DSK along
// rays toward its centre). Needs the database library (writePlateDsk).

#include "imagecoverage.h"
#include "spiceerrorprobe.h"
#include "spicetoolkit.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace testdsk {

struct Mesh
{
    std::vector<std::array<SpiceDouble, 3>> vertices;
    std::vector<std::array<SpiceInt, 3>> plates; // 1-based vertex numbers, counter-clockwise seen from outside
};

// Writes `mesh` as a one-segment type-2 DSK of body and surface `body` in
// `frame` (an existing file is replaced). False with the toolkit's message
// when a writer fails.
inline bool writeDsk(const std::string& path, const Mesh& mesh, std::string* error = nullptr,
                     const char* frame = "IAU_ITOKAWA", SpiceInt body = 2025143)
{
    std::remove(path.c_str());
    QString message;
    const DskLayout layout{frame, body, 5.0, 4, "test shape"};
    if (writePlateDsk(path.c_str(), SpiceInt(mesh.vertices.size()),
                      reinterpret_cast<const SpiceDouble(*)[3]>(mesh.vertices.data()), SpiceInt(mesh.plates.size()),
                      reinterpret_cast<const SpiceInt(*)[3]>(mesh.plates.data()), layout, &message))
        return true;
    if (error)
        *error = message.toStdString();
    return false;
}

// A latitude-longitude grid of `longitudes` columns and `latitudes` rows of
// vertices (poles included): 2 * longitudes * (latitudes - 2) plates, each
// vertex at `radius(direction)` along its unit direction from the origin.
template <class Radius>
Mesh gridMesh(int longitudes, int latitudes, Radius radius)
{
    Mesh mesh;
    const double pi = std::acos(-1.0);
    const auto add = [&mesh, &radius](double x, double y, double z) {
        const std::array<SpiceDouble, 3> unit{x, y, z};
        const double r = radius(unit);
        mesh.vertices.push_back({r * x, r * y, r * z});
        return SpiceInt(mesh.vertices.size());
    };
    const SpiceInt south = add(0, 0, -1);
    std::vector<std::vector<SpiceInt>> rows;
    for (int i = 1; i < latitudes - 1; ++i) {
        const double lat = -pi / 2 + pi * i / (latitudes - 1);
        std::vector<SpiceInt> row;
        for (int j = 0; j < longitudes; ++j) {
            const double lon = 2 * pi * j / longitudes;
            row.push_back(add(std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)));
        }
        rows.push_back(row);
    }
    const SpiceInt north = add(0, 0, 1);
    for (int j = 0; j < longitudes; ++j) {
        const int k = (j + 1) % longitudes;
        mesh.plates.push_back({south, rows.front()[size_t(k)], rows.front()[size_t(j)]});
        for (size_t i = 0; i + 1 < rows.size(); ++i) {
            const auto& lo = rows[i];
            const auto& hi = rows[i + 1];
            mesh.plates.push_back({lo[size_t(j)], lo[size_t(k)], hi[size_t(k)]});
            mesh.plates.push_back({lo[size_t(j)], hi[size_t(k)], hi[size_t(j)]});
        }
        mesh.plates.push_back({north, rows.back()[size_t(j)], rows.back()[size_t(k)]});
    }
    return mesh;
}

// The mesh moved by `offset`.
inline Mesh shifted(Mesh mesh, double dx, double dy, double dz)
{
    for (auto& v : mesh.vertices) {
        v[0] += dx;
        v[1] += dy;
        v[2] += dz;
    }
    return mesh;
}

// Two meshes in one (the second's vertex numbers follow the first's).
inline Mesh joined(const Mesh& a, const Mesh& b)
{
    Mesh mesh = a;
    const SpiceInt base = SpiceInt(a.vertices.size());
    mesh.vertices.insert(mesh.vertices.end(), b.vertices.begin(), b.vertices.end());
    for (const auto& p : b.plates)
        mesh.plates.push_back({p[0] + base, p[1] + base, p[2] + base});
    return mesh;
}

// A coarse copy of the shape in the DSK `source` (first segment): the grid's
// vertices laid onto its outermost surface along rays toward the origin.
// Returns an empty mesh when the source cannot be read.
inline Mesh coarseCopy(const std::string& source, int longitudes, int latitudes)
{
    SpiceErrorProbe probe;
    SpiceInt handle = 0;
    dasopr_c(source.c_str(), &handle);
    SpiceDLADescr dla{};
    SpiceBoolean found = SPICEFALSE;
    dlabfs_c(handle, &dla, &found);
    if (probe.failed() || !found)
        return {};
    bool missed = false;
    Mesh mesh = gridMesh(longitudes, latitudes, [&](const std::array<SpiceDouble, 3>& unit) {
        const double far = 100.0; // km, outside any body these tests use
        const SpiceDouble from[3] = {far * unit[0], far * unit[1], far * unit[2]};
        const SpiceDouble toward[3] = {-unit[0], -unit[1], -unit[2]};
        SpiceInt plate = 0;
        SpiceDouble hit[3] = {};
        SpiceBoolean met = SPICEFALSE;
        dskx02_c(handle, &dla, from, toward, &plate, hit, &met);
        if (!met)
            missed = true;
        return met ? std::sqrt(hit[0] * hit[0] + hit[1] * hit[1] + hit[2] * hit[2]) : 0.0;
    });
    dascls_c(handle);
    if (probe.failed() || missed)
        return {};
    return mesh;
}

} // namespace testdsk

#endif
