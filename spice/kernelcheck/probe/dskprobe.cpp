// The reads of a DSK, as the application makes them on its shape model:
// the first segment and its counts (the very reads of the application's own
// openings), the labels, the spatial index's sizes, every plate and vertex
// (each vertex a number inside the bounds its segment states), every
// plate's normal, and rays from all round the body onto it.
#include "kernelreads.h"
#include "probesupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kernelprobe {

namespace {

// Plates and vertices are read in slices of this many, so that a count
// damaged into the billions costs time (which the caller limits) rather
// than memory.
constexpr SpiceInt sliceRoom = 10000;

// Kilometres: larger than any body a shape model describes.
constexpr double largestBody = 1e6;

// The toolkit's codes of a DSK's coordinate systems.
constexpr SpiceInt latitudinalSystem = 1;
constexpr SpiceInt rectangularSystem = 3;

std::string number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// A vertex may sit on its segment's bounds; rounding in whatever wrote
// them is allowed for, by a millionth of the bounds' size.
double boundsSlack(const SpiceDouble bounds[3][2])
{
    double size = 0;
    for (int k = 0; k < 3; ++k)
        size = std::max({size, std::fabs(bounds[k][0]), std::fabs(bounds[k][1]), bounds[k][1] - bounds[k][0]});
    return 1e-6 * size;
}

// The bounds a segment states, before any vertex is held to them: numbers
// in order, and inside the voxel grid that rays are traced through.
std::string checkBounds(const SpiceDouble bounds[3][2], SpiceDouble voxelSize, const SpiceDouble origin[3],
                        const SpiceInt extent[3])
{
    static const char* const axes[] = {"x", "y", "z"};
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(bounds[k][0]) || !std::isfinite(bounds[k][1]) || bounds[k][0] > bounds[k][1] ||
            !std::isfinite(origin[k]))
            return "its vertex bounds or voxel origin are not numbers in order";
    }
    if (!std::isfinite(voxelSize) || !(voxelSize > 0))
        return "its voxel size " + std::to_string(voxelSize) + " is not a size";
    // Nothing a shape model describes is larger than the Sun (radius
    // 696,000 km); a vertex further out, even one the file's own bounds and
    // index take in, makes the voxels of any index of the model so large
    // that every ray tries every plate.
    for (int k = 0; k < 3; ++k) {
        if (std::max(std::fabs(bounds[k][0]), std::fabs(bounds[k][1])) > largestBody)
            return std::string("its vertex bounds in ") + axes[k] + " (" + number(bounds[k][0]) + " to " +
                   number(bounds[k][1]) + " km) reach beyond any body";
    }
    const double slack = boundsSlack(bounds);
    for (int k = 0; k < 3; ++k) {
        if (origin[k] > bounds[k][0] + slack || origin[k] + double(extent[k]) * voxelSize < bounds[k][1] - slack)
            return std::string("its vertex bounds in ") + axes[k] + " (" + number(bounds[k][0]) + " to " +
                   number(bounds[k][1]) + ") reach outside its voxel grid";
    }
    return std::string();
}

// Where a vertex lies outside what the segment states of its vertices: its
// vertex bounds, and for latitudinal or rectangular coordinates the
// descriptor's bounds too. Empty when inside.
std::string outsideBounds(const SpiceDouble v[3], const SpiceDouble bounds[3][2], const SpiceDSKDescr& labels)
{
    const double slack = boundsSlack(bounds);
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(v[k]))
            return "is not a finite number";
        if (v[k] < bounds[k][0] - slack || v[k] > bounds[k][1] + slack)
            return "lies outside the segment's vertex bounds";
    }
    if (labels.corsys == latitudinalSystem) {
        const double radius = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (radius > labels.co3max + slack + 1e-6 * std::fabs(labels.co3max))
            return "lies beyond the segment's largest radius " + number(labels.co3max);
    } else if (labels.corsys == rectangularSystem) {
        const double low[3] = {labels.co1min, labels.co2min, labels.co3min};
        const double high[3] = {labels.co1max, labels.co2max, labels.co3max};
        for (int k = 0; k < 3; ++k) {
            if (v[k] < low[k] - slack || v[k] > high[k] + slack)
                return "lies outside the segment's coordinate bounds";
        }
    }
    return std::string();
}

std::string readPlatesAndVertices(const kernelreads::DskSegment& dsk, const SpiceDouble bounds[3][2],
                                  const SpiceDSKDescr& labels)
{
    const SpiceInt nv = dsk.vertexCount;
    const SpiceInt np = dsk.plateCount;
    std::vector<SpiceInt> plates(size_t(sliceRoom) * 3);
    for (SpiceInt start = 1; start <= np && !failed_c(); start += sliceRoom) {
        SpiceInt n = 0;
        dskp02_c(dsk.handle, &dsk.descriptor, start, sliceRoom, &n, reinterpret_cast<SpiceInt(*)[3]>(plates.data()));
        for (SpiceInt i = 0; i < n * 3 && !failed_c(); ++i) {
            if (plates[size_t(i)] < 1 || plates[size_t(i)] > nv)
                return "plate " + std::to_string(start + i / 3) + " names vertex " + std::to_string(plates[size_t(i)]) +
                       " of " + std::to_string(nv);
        }
    }
    // The shape model, the footprints and the database's own index of the
    // plates take every vertex as it is: one far out of place (1e20) makes
    // that index's voxels so large that each ray tries every plate.
    std::vector<SpiceDouble> vertices(size_t(sliceRoom) * 3);
    for (SpiceInt start = 1; start <= nv && !failed_c(); start += sliceRoom) {
        SpiceInt n = 0;
        dskv02_c(dsk.handle, &dsk.descriptor, start, sliceRoom, &n,
                 reinterpret_cast<SpiceDouble(*)[3]>(vertices.data()));
        for (SpiceInt i = 0; i < n && !failed_c(); ++i) {
            const std::string where = outsideBounds(&vertices[size_t(i) * 3], bounds, labels);
            if (!where.empty())
                return "vertex " + std::to_string(start + i) + " " + where;
        }
    }
    for (SpiceInt p = 1; p <= np && !failed_c(); ++p) {
        SpiceDouble normal[3] = {};
        dskn02_c(dsk.handle, &dsk.descriptor, p, normal);
        if (!failed_c() && !(std::isfinite(normal[0]) && std::isfinite(normal[1]) && std::isfinite(normal[2])))
            return "the normal of plate " + std::to_string(p) + " is not a finite number";
    }
    return takeFailure();
}

// Integer items of a type 2 segment (the toolkit's dsk02 item codes):
// the fine voxels' pointers into the voxel-plate list, that list, and the
// coarse voxels' pointers into the fine ones.
constexpr SpiceInt voxelPointersItem = 10;
constexpr SpiceInt voxelPlatesItem = 11;
constexpr SpiceInt coarsePointersItem = 14;

// An integer item whole, read in slices.
std::vector<SpiceInt> readItem(const kernelreads::DskSegment& dsk, SpiceInt item, SpiceInt size)
{
    std::vector<SpiceInt> values(static_cast<size_t>(size));
    for (SpiceInt start = 0; start < size && !failed_c(); start += sliceRoom) {
        SpiceInt n = 0;
        dski02_c(dsk.handle, &dsk.descriptor, item, start, std::min(sliceRoom, size - start), &n,
                 values.data() + start);
    }
    return values;
}

// The spatial index that rays are traced through, before any ray is: the
// grid's sizes agree, every coarse voxel points at fine voxels that exist,
// every fine voxel at a plate list inside the list, and every listed plate
// exists. A ray reads only the voxels along its way, so casting rays alone
// would leave most of the index unread.
std::string checkIndex(const kernelreads::DskSegment& dsk, const SpiceInt extent[3], SpiceInt voxels,
                       SpiceInt scale, SpiceInt pointers, SpiceInt listSize, long long fileInts)
{
    const long long cube = (long long)scale * scale * scale;
    const long long product = (long long)extent[0] * extent[1] * extent[2];
    if (extent[0] < 1 || extent[1] < 1 || extent[2] < 1 || scale < 1 || product != voxels || voxels % cube != 0 ||
        extent[0] % scale != 0 || extent[1] % scale != 0 || extent[2] % scale != 0)
        return "its voxel grid (" + std::to_string(extent[0]) + " by " + std::to_string(extent[1]) + " by " +
               std::to_string(extent[2]) + ", " + std::to_string(voxels) + " voxels, coarse scale " +
               std::to_string(scale) + ") does not add up";
    if (pointers < 0 || listSize < 0 || pointers > fileInts || listSize > fileInts || voxels / cube > fileInts)
        return "its voxel lists (" + std::to_string(pointers) + " pointers, " + std::to_string(listSize) +
               " entries) do not fit the file";
    const std::vector<SpiceInt> coarse = readItem(dsk, coarsePointersItem, SpiceInt(voxels / cube));
    for (size_t i = 0; i < coarse.size() && !failed_c(); ++i) {
        if (coarse[i] != 0 && (coarse[i] < 1 || coarse[i] > pointers - cube + 1))
            return "coarse voxel " + std::to_string(i + 1) + " points at fine voxel " + std::to_string(coarse[i]) +
                   " of " + std::to_string(pointers);
    }
    const std::vector<SpiceInt> fine = readItem(dsk, voxelPointersItem, pointers);
    const std::vector<SpiceInt> list = readItem(dsk, voxelPlatesItem, listSize);
    for (size_t i = 0; i < fine.size() && !failed_c(); ++i) {
        const SpiceInt at = fine[i];
        if (at == -1)
            continue;
        const SpiceInt count = at >= 1 && at <= listSize ? list[size_t(at - 1)] : -1;
        if (count < 0 || (long long)at + count > listSize)
            return "fine voxel " + std::to_string(i + 1) + " points at a plate list outside the " +
                   std::to_string(listSize) + " entries";
        for (SpiceInt k = 0; k < count; ++k) {
            const SpiceInt plate = list[size_t(at + k)];
            if (plate < 1 || plate > dsk.plateCount)
                return "fine voxel " + std::to_string(i + 1) + " lists plate " + std::to_string(plate) + " of " +
                       std::to_string(dsk.plateCount);
        }
    }
    return takeFailure();
}

// Rays from the corners and the faces of a box round the vertices, aimed at
// its centre, as the footprint and coverage reads aim theirs.
void castRays(const kernelreads::DskSegment& dsk, const SpiceDouble bounds[3][2])
{
    SpiceDouble centre[3];
    SpiceDouble reach = 0;
    for (int k = 0; k < 3; ++k) {
        centre[k] = (bounds[k][0] + bounds[k][1]) / 2;
        reach = std::max(reach, bounds[k][1] - bounds[k][0]);
    }
    reach = reach > 0 ? 2 * reach : 1;
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dz = -1; dz <= 1 && !failed_c(); ++dz) {
                if (dx == 0 && dy == 0 && dz == 0)
                    continue;
                const SpiceDouble vertex[3] = {centre[0] + dx * reach, centre[1] + dy * reach, centre[2] + dz * reach};
                const SpiceDouble direction[3] = {-double(dx), -double(dy), -double(dz)};
                SpiceInt plate = 0;
                SpiceDouble point[3] = {};
                SpiceBoolean found = SPICEFALSE;
                dskx02_c(dsk.handle, &dsk.descriptor, vertex, direction, &plate, point, &found);
            }
        }
    }
}

long long fileIntsOf(const char* file)
{
    struct stat info{};
    return stat(file, &info) == 0 ? (long long)info.st_size / 4 : 0;
}

} // namespace

std::string probeDsk(const char* file)
{
    const kernelreads::DskSegment dsk = kernelreads::openDsk(file);
    std::string failure = takeFailure();
    if (failure.empty() && dsk.sized) {
        SpiceDSKDescr labels{};
        dskgd_c(dsk.handle, &dsk.descriptor, &labels);
        SpiceInt nv = 0, np = 0, nvxtot = 0, cgscal = 0, vtxnpl = 0, voxnpt = 0, voxnpl = 0;
        SpiceInt vgrext[3] = {};
        SpiceDouble vtxbds[3][2] = {};
        SpiceDouble voxsiz = 0.0;
        SpiceDouble voxori[3] = {};
        if (!failed_c())
            dskb02_c(dsk.handle, &dsk.descriptor, &nv, &np, &nvxtot, vtxbds, &voxsiz, voxori, vgrext, &cgscal,
                     &vtxnpl, &voxnpt, &voxnpl);
        failure = takeFailure();
        if (failure.empty() && (nv != dsk.vertexCount || np != dsk.plateCount))
            failure = "its segment gives two counts of vertices or plates";
        if (failure.empty())
            failure = checkBounds(vtxbds, voxsiz, voxori, vgrext);
        if (failure.empty())
            failure = readPlatesAndVertices(dsk, vtxbds, labels);
        if (failure.empty())
            failure = checkIndex(dsk, vgrext, nvxtot, cgscal, voxnpt, voxnpl, fileIntsOf(file));
        if (failure.empty()) {
            castRays(dsk, vtxbds);
            failure = takeFailure();
        }
    }
    if (dsk.opened)
        dascls_c(dsk.handle);
    reset_c();
    return failure;
}

} // namespace kernelprobe
