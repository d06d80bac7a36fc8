// The reads of a DSK, as the application makes them on its shape model:
// the first segment and its counts (the very reads of the application's own
// openings), the labels, the spatial index's sizes, every plate and vertex,
// every plate's normal, and rays from all round the body onto it.
#include "kernelreads.h"
#include "probesupport.h"

#include <algorithm>

namespace kernelprobe {

namespace {

// Plates and vertices are read in slices of this many, so that a count
// damaged into the billions costs time (which the caller limits) rather
// than memory.
constexpr SpiceInt sliceRoom = 10000;

std::string readPlatesAndVertices(const kernelreads::DskSegment& dsk)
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
    std::vector<SpiceDouble> vertices(size_t(sliceRoom) * 3);
    for (SpiceInt start = 1; start <= nv && !failed_c(); start += sliceRoom) {
        SpiceInt n = 0;
        dskv02_c(dsk.handle, &dsk.descriptor, start, sliceRoom, &n,
                 reinterpret_cast<SpiceDouble(*)[3]>(vertices.data()));
    }
    for (SpiceInt p = 1; p <= np && !failed_c(); ++p) {
        SpiceDouble normal[3] = {};
        dskn02_c(dsk.handle, &dsk.descriptor, p, normal);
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
        if (failure.empty())
            failure = readPlatesAndVertices(dsk);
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
