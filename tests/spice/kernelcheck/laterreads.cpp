// kernellaterreads FILE: loads the Hayabusa base kernels, both images'
// slices, and FILE as the application loads them, then makes the reads the
// application makes once a data set is loaded: positions of every body of an
// SPK across its coverage, attitude across a CK's coverage (as the toolkit's
// pointing and as a frame transformation), a binary PCK's orientation across
// its coverage, and at those epochs and across both images' times the
// read-outs of the main window (the spacecraft's and the Sun's positions, the
// instrument in the HAYABUSA_HP frame, the target's orientation, and the
// illumination read with light time and stellar aberration, sincpt_c then
// ilumin_c); on a DSK the shape model's reads, the database window's finer
// plate index made as it makes it, and rays cast from all round onto both.
// Errors the toolkit reports are fine (the application reports them too); a
// read-out the toolkit gives without an error must be finite, and each kind
// that is not is written "non-finite <what> at <epoch>". The program writes
// "survived" and exits 0 after the last read. Whoever runs it counts an
// abort, a crash or a hang as a read that died.
#include "kernelreads.h"
#include "spicetoolkit.h"

#include "../../support/hayabusadata.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int samples = 200;
// The read-outs over the images' times, close enough to meet every record
// of the shared slices (a few seconds apart).
constexpr int windowSamples = 400;
constexpr SpiceInt room = 2000;

// The two images' times (ET), where the application's read-outs are made.
constexpr double windows[][2] = {{182502219.476, 182502998.190}, {180485787.354, 180486654.851}};

constexpr SpiceInt amica = -130102;
constexpr SpiceInt bus = -130000;
constexpr SpiceInt itokawa = 2025143;

struct Cell
{
    Cell(int type, SpiceInt size) : storage(size_t(SPICE_CELL_CTRLSZ + size))
    {
        cell = SpiceCell{type, 0, size, 0, SPICETRUE, SPICEFALSE, SPICEFALSE, storage.data(),
                         storage.data() + SPICE_CELL_CTRLSZ};
    }
    std::vector<double> storage; // room for integers too
    SpiceCell cell;
};

std::set<std::string> nonFiniteKinds;

// A read-out the toolkit gave without an error: each value finite, else the
// kind is told once. A read the toolkit failed is the application's to
// report, and is cleared.
void expectFinite(const char* what, double et, const double* values, int n)
{
    if (failed_c()) {
        reset_c();
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(values[i])) {
            if (nonFiniteKinds.insert(what).second) {
                std::printf("non-finite %s at %.3f\n", what, et);
                std::fflush(stdout);
            }
            return;
        }
    }
}

// The pointing of `instrument` at `ticks`, where a CK holds one, read as
// `expectFinite` reads; `when` is what a report names.
void expectPointingFinite(const char* what, SpiceInt instrument, SpiceDouble ticks, double when)
{
    SpiceDouble cmat[3][3];
    SpiceDouble clock = 0;
    SpiceBoolean found = SPICEFALSE;
    ckgp_c(instrument, ticks, 1.0, "J2000", cmat, &clock, &found);
    if (found)
        expectFinite(what, when, &cmat[0][0], 9);
}

// The epochs spread over each interval of a window.
std::vector<double> spread(SpiceCell& window)
{
    std::vector<double> epochs;
    for (SpiceInt w = 0, n = failed_c() ? 0 : wncard_c(&window); w < n; ++w) {
        double left = 0, right = 0;
        wnfetd_c(&window, w, &left, &right);
        for (int i = 0; i <= samples; ++i)
            epochs.push_back(left + (right - left) * i / samples);
    }
    reset_c();
    return epochs;
}

std::vector<SpiceInt> objects(const char* file, const char* kind)
{
    std::vector<SpiceInt> storage(size_t(SPICE_CELL_CTRLSZ + room));
    SpiceCell ids{SPICE_INT, 0, room, 0, SPICETRUE, SPICEFALSE, SPICEFALSE, storage.data(),
                  storage.data() + SPICE_CELL_CTRLSZ};
    if (std::strcmp(kind, "SPK") == 0)
        spkobj_c(file, &ids);
    else if (std::strcmp(kind, "CK") == 0)
        ckobj_c(file, &ids);
    else
        pckfrm_c(file, &ids);
    std::vector<SpiceInt> found;
    for (SpiceInt i = 0, n = failed_c() ? 0 : card_c(&ids); i < n; ++i)
        found.push_back(storage[size_t(SPICE_CELL_CTRLSZ + i)]);
    reset_c();
    return found;
}

// The main window's read-outs at one epoch, as it makes them: positions,
// the instrument turned into HAYABUSA_HP, the target's orientation there,
// the spacecraft's attitude, and where the boresight meets the target with
// its illumination angles.
void applicationReads(double et)
{
    SpiceDouble position[3];
    SpiceDouble lt = 0;
    spkpos_c("HAYABUSA", et, "J2000", "NONE", "ITOKAWA", position, &lt);
    expectFinite("spacecraft position", et, position, 3);
    spkpos_c("SUN", et, "J2000", "LT+S", "ITOKAWA", position, &lt);
    expectFinite("Sun position", et, position, 3);
    spkpos_c("EARTH", et, "J2000", "LT+S", "HAYABUSA", position, &lt);
    expectFinite("Earth position", et, position, 3);

    char shape[32] = {};
    char frame[64] = {};
    SpiceDouble boresight[3] = {};
    SpiceInt corners = 0;
    SpiceDouble bounds[5][3] = {};
    getfov_c(amica, 5, sizeof shape, sizeof frame, shape, frame, boresight, &corners, bounds);
    if (failed_c()) {
        reset_c();
        return;
    }
    SpiceDouble rotation[3][3];
    pxform_c(frame, "HAYABUSA_HP", et, rotation);
    expectFinite("instrument in HAYABUSA_HP", et, &rotation[0][0], 9);
    pxform_c("ITOKAWA_FIXED", "HAYABUSA_HP", et, rotation);
    expectFinite("target orientation", et, &rotation[0][0], 9);
    pxform_c("J2000", "IAU_ITOKAWA", et, rotation);
    expectFinite("target body frame", et, &rotation[0][0], 9);

    SpiceDouble ticks = 0;
    sce2c_c(bus, et, &ticks);
    if (!failed_c())
        expectPointingFinite("attitude", bus, ticks, et);
    reset_c();

    SpiceDouble point[3] = {};
    SpiceDouble trgepc = 0;
    SpiceDouble srfvec[3] = {};
    SpiceBoolean hit = SPICEFALSE;
    sincpt_c("Ellipsoid", "ITOKAWA", et, "IAU_ITOKAWA", "LT+S", "HAYABUSA", frame, boresight, point, &trgepc, srfvec,
             &hit);
    if (failed_c() || !hit) {
        reset_c();
        return;
    }
    const SpiceDouble intercept[7] = {point[0], point[1], point[2], trgepc, srfvec[0], srfvec[1], srfvec[2]};
    expectFinite("boresight intercept", et, intercept, 7);
    SpiceDouble angles[3] = {};
    ilumin_c("Ellipsoid", "ITOKAWA", et, "IAU_ITOKAWA", "LT+S", "HAYABUSA", point, &trgepc, srfvec, &angles[0],
             &angles[1], &angles[2]);
    expectFinite("illumination angles", et, angles, 3);
}

void spkReads(const char* file, std::vector<double>& epochs)
{
    for (const SpiceInt body : objects(file, "SPK")) {
        Cell cover(SPICE_DP, 20000);
        spkcov_c(file, body, &cover.cell);
        const std::string target = std::to_string(body);
        for (const double et : spread(cover.cell)) {
            SpiceDouble position[3];
            SpiceDouble lt = 0;
            spkpos_c(target.c_str(), et, "J2000", "NONE", "0", position, &lt);
            expectFinite("body position", et, position, 3);
            spkpos_c("ITOKAWA", et, "J2000", "LT+S", "HAYABUSA", position, &lt);
            expectFinite("target from the spacecraft", et, position, 3);
            epochs.push_back(et);
        }
    }
}

void ckReads(const char* file, std::vector<double>& epochs)
{
    for (const SpiceInt instrument : objects(file, "CK")) {
        Cell cover(SPICE_DP, 20000);
        ckcov_c(file, instrument, SPICEFALSE, "INTERVAL", 0.0, "SCLK", &cover.cell);
        for (const double ticks : spread(cover.cell)) {
            expectPointingFinite("pointing", instrument, ticks, ticks);
            reset_c();
            SpiceDouble cmat[3][3];
            SpiceDouble av[3];
            SpiceDouble clock = 0;
            SpiceBoolean found = SPICEFALSE;
            ckgpav_c(instrument, ticks, 1.0, "J2000", cmat, av, &clock, &found);
            if (found) {
                expectFinite("pointing", ticks, &cmat[0][0], 9);
                expectFinite("angular velocity", ticks, av, 3);
            }
            reset_c();
            SpiceDouble et = 0;
            sct2e_c(bus, ticks, &et);
            if (!failed_c())
                epochs.push_back(et);
            reset_c();
        }
    }
    // The spacecraft's frame over the images' times, as the scene turns it.
    for (const auto& window : windows) {
        for (int i = 0; i <= samples; ++i) {
            const double et = window[0] + (window[1] - window[0]) * i / samples;
            SpiceDouble rotation[3][3];
            pxform_c("J2000", "HAYABUSA_SC_BUS_PRIME", et, rotation);
            expectFinite("spacecraft frame", et, &rotation[0][0], 9);
        }
    }
}

void pckReads(const char* file, std::vector<double>& epochs)
{
    for (const SpiceInt body : objects(file, "PCK")) {
        Cell cover(SPICE_DP, 20000);
        pckcov_c(file, body, &cover.cell);
        for (const double et : spread(cover.cell)) {
            SpiceDouble rotation[3][3];
            pxform_c("J2000", "ITOKAWA_FIXED", et, rotation);
            expectFinite("target orientation", et, &rotation[0][0], 9);
            epochs.push_back(et);
        }
    }
}

// Rays from all round (a spiral of equal areas) onto a segment.
void castRays(SpiceInt handle, const SpiceDLADescr& descriptor, double reach, const char* what)
{
    for (int i = 0; i < 200; ++i) {
        const double z = 1 - (2 * i + 1) / 200.0;
        const double r = std::sqrt(1 - z * z);
        const double phi = i * 2.399963229728653;
        const SpiceDouble from[3] = {reach * r * std::cos(phi), reach * r * std::sin(phi), reach * z};
        const SpiceDouble towards[3] = {-from[0], -from[1], -from[2]};
        SpiceInt plate = 0;
        SpiceDouble point[3];
        SpiceBoolean found = SPICEFALSE;
        dskx02_c(handle, &descriptor, from, towards, &plate, point, &found);
        if (found)
            expectFinite(what, i, point, 3);
        reset_c();
    }
}

// The observation database's finer plate index: the same plates and
// vertices indexed by the toolkit with voxels one and a half plate sizes
// across (three, then six, when those are too many), written to a file of
// its own, and rays cast through it.
void finerIndexReads(const std::vector<SpiceInt>& plates, const std::vector<SpiceDouble>& vertices, double reach)
{
    const SpiceInt nv = SpiceInt(vertices.size() / 3);
    const SpiceInt np = SpiceInt(plates.size() / 3);
    const SpiceInt voxelPointers = std::max<SpiceInt>(200000, 8 * np);
    const SpiceInt voxelPlates = std::max<SpiceInt>(400000, 16 * np);
    const SpiceInt intSize = 100007 + voxelPointers + voxelPlates;
    std::vector<SpiceInt> work(size_t(voxelPlates) * 2);
    std::vector<SpiceInt> indexInts(static_cast<size_t>(intSize));
    SpiceDouble indexDoubles[10] = {};
    const auto v = reinterpret_cast<const SpiceDouble(*)[3]>(vertices.data());
    const auto p = reinterpret_cast<const SpiceInt(*)[3]>(plates.data());
    bool made = false;
    for (const double fineScale : {1.5, 3.0, 6.0}) {
        dskmi2_c(nv, v, np, p, fineScale, 4, voxelPlates, voxelPointers, voxelPlates, SPICEFALSE, intSize,
                 reinterpret_cast<SpiceInt(*)[2]>(work.data()), indexDoubles, indexInts.data());
        made = !failed_c();
        reset_c();
        if (made)
            break;
    }
    if (!made)
        return;
    SpiceDouble corpar[10] = {};
    SpiceDouble minRadius = 0, maxRadius = 0;
    dskrb2_c(nv, v, np, p, 1, corpar, &minRadius, &maxRadius);
    char path[] = "/tmp/laterreads-finer-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || failed_c()) {
        reset_c();
        return;
    }
    close(fd);
    unlink(path); // the toolkit makes the file new
    SpiceInt handle = 0;
    dskopn_c(path, "finer index", 0, &handle);
    if (!failed_c()) {
        dskw02_c(handle, itokawa, itokawa, 2, "J2000", 1, corpar, -pi_c(), pi_c(), -halfpi_c(), halfpi_c(), minRadius,
                 maxRadius, -1e10, 1e10, nv, v, np, p, indexDoubles, indexInts.data());
        dskcls_c(handle, SPICETRUE);
    }
    reset_c();
    const kernelreads::DskSegment finer = kernelreads::openDsk(path);
    if (finer.sized)
        castRays(finer.handle, finer.descriptor, reach, "ray intercept on the finer index");
    reset_c();
    if (finer.opened)
        dascls_c(finer.handle);
    reset_c();
    unlink(path);
}

// As the shape model reads its DSK: every plate and vertex in one read of
// the counts the file gives, every normal, then rays; then the database
// window's own index.
void dskReads(const char* file)
{
    const kernelreads::DskSegment dsk = kernelreads::openDsk(file);
    if (!dsk.sized || dsk.vertexCount < 3 || dsk.plateCount < 1) {
        reset_c();
        return;
    }
    std::vector<SpiceInt> plates(size_t(dsk.plateCount) * 3);
    std::vector<SpiceDouble> vertices(size_t(dsk.vertexCount) * 3);
    SpiceInt n = 0;
    dskp02_c(dsk.handle, &dsk.descriptor, 1, dsk.plateCount, &n, reinterpret_cast<SpiceInt(*)[3]>(plates.data()));
    dskv02_c(dsk.handle, &dsk.descriptor, 1, dsk.vertexCount, &n,
             reinterpret_cast<SpiceDouble(*)[3]>(vertices.data()));
    if (failed_c())
        return;
    expectFinite("vertex", 0, vertices.data(), int(vertices.size()));
    for (SpiceInt p = 1; p <= dsk.plateCount; ++p) {
        SpiceDouble normal[3];
        dskn02_c(dsk.handle, &dsk.descriptor, p, normal);
        expectFinite("plate normal", double(p), normal, 3);
    }
    reset_c();
    double reach = 0;
    for (double v : vertices)
        reach = std::fmax(reach, std::fabs(v));
    reach = 3 * reach + 1;
    castRays(dsk.handle, dsk.descriptor, reach, "ray intercept");
    bool platesExist = true;
    for (const SpiceInt vertex : plates)
        platesExist = platesExist && vertex >= 1 && vertex <= dsk.vertexCount;
    if (platesExist)
        finerIndexReads(plates, vertices, reach);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kernellaterreads FILE\n");
        return 2;
    }
    erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
    errprt_c("SET", 0, const_cast<SpiceChar*>("NONE"));
    for (const char* k : hayabusa::join(
             {hayabusa::baseKernels(), {hayabusa::amicaIk}, hayabusa::amicaSlices(), hayabusa::nirsSlices()}))
        furnsh_c(hayabusa::dataPath(k).c_str());
    if (failed_c()) {
        std::fprintf(stderr, "the base kernels did not load\n");
        return 2;
    }
    const char* file = argv[1];
    char arch[32] = {};
    char type[32] = {};
    getfat_c(file, sizeof arch, sizeof type, arch, type);
    reset_c();
    const size_t length = std::strlen(file);
    std::vector<double> epochs;
    if (std::strcmp(arch, "DAS") == 0 || (length > 4 && std::strcmp(file + length - 4, ".bds") == 0)) {
        dskReads(file);
    } else {
        furnsh_c(file);
        reset_c();
        if (std::strcmp(type, "SPK") == 0)
            spkReads(file, epochs);
        else if (std::strcmp(type, "CK") == 0)
            ckReads(file, epochs);
        else if (std::strcmp(type, "PCK") == 0)
            pckReads(file, epochs);
        for (const auto& window : windows) {
            for (int i = 0; i <= windowSamples; ++i)
                epochs.push_back(window[0] + (window[1] - window[0]) * i / windowSamples);
        }
        for (const double et : epochs)
            applicationReads(et);
    }
    std::printf("survived\n");
    return 0;
}
