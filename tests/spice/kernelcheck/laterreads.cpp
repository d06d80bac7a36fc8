// kernellaterreads FILE: loads the Hayabusa base kernels and FILE as the
// application loads them, then makes the reads the application makes once
// a data set is loaded: positions of every body of an SPK across its
// coverage, attitude across a CK's coverage (as the toolkit's pointing and
// as a frame transformation), and on a DSK the shape model's reads with
// rays cast from all round; for an SPK, CK or binary PCK, the reads the
// application's scene and read-outs make over the AMICA image's window,
// with the count of values that came out not finite ("non-finite values:
// N"). Errors the toolkit reports are fine (the
// application reports them too); the program exits 0 after the last read.
// Whoever runs it counts an abort, a crash or a hang as a read that died.
#include "kernelreads.h"
#include "spicetoolkit.h"

#include "../../support/hayabusadata.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int samples = 40;
constexpr SpiceInt room = 2000;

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

std::vector<SpiceInt> objects(const char* file, bool spk)
{
    std::vector<SpiceInt> storage(size_t(SPICE_CELL_CTRLSZ + room));
    SpiceCell ids{SPICE_INT, 0, room, 0, SPICETRUE, SPICEFALSE, SPICEFALSE, storage.data(),
                  storage.data() + SPICE_CELL_CTRLSZ};
    spk ? spkobj_c(file, &ids) : ckobj_c(file, &ids);
    std::vector<SpiceInt> found;
    for (SpiceInt i = 0, n = failed_c() ? 0 : card_c(&ids); i < n; ++i)
        found.push_back(storage[size_t(SPICE_CELL_CTRLSZ + i)]);
    reset_c();
    return found;
}

void spkReads(const char* file)
{
    for (const SpiceInt body : objects(file, true)) {
        Cell cover(SPICE_DP, 20000);
        spkcov_c(file, body, &cover.cell);
        const std::string target = std::to_string(body);
        for (const double et : spread(cover.cell)) {
            SpiceDouble position[3];
            SpiceDouble lt = 0;
            spkpos_c(target.c_str(), et, "J2000", "NONE", "0", position, &lt);
            reset_c();
            spkpos_c("ITOKAWA", et, "J2000", "LT+S", "HAYABUSA", position, &lt);
            reset_c();
        }
    }
}

void ckReads(const char* file)
{
    for (const SpiceInt instrument : objects(file, false)) {
        Cell cover(SPICE_DP, 20000);
        ckcov_c(file, instrument, SPICEFALSE, "INTERVAL", 0.0, "SCLK", &cover.cell);
        for (const double ticks : spread(cover.cell)) {
            SpiceDouble cmat[3][3];
            SpiceDouble av[3];
            SpiceDouble clock = 0;
            SpiceBoolean found = SPICEFALSE;
            ckgp_c(instrument, ticks, 1.0, "J2000", cmat, &clock, &found);
            reset_c();
            ckgpav_c(instrument, ticks, 1.0, "J2000", cmat, av, &clock, &found);
            reset_c();
        }
    }
    // The spacecraft's frame over the image's time, as the scene turns it.
    for (int i = 0; i <= samples; ++i) {
        SpiceDouble rotation[3][3];
        pxform_c("J2000", "HAYABUSA_SC_BUS_PRIME", 182502219.476 + (182502998.190 - 182502219.476) * i / samples,
                 rotation);
        reset_c();
    }
}

// What the application reads of the loaded kernels at every epoch it
// shows: the positions and frames of its scene (HAYABUSA_HP), the camera's
// attitude, the illumination read (intercept and angles with light time
// and stellar aberration) and the target's orientation. Returns how many
// reads that the toolkit did not refuse gave a value that is not finite.
int applicationReads(const std::vector<double>& epochs)
{
    char shape[40] = {};
    char fovFrame[40] = {};
    SpiceDouble boresight[3] = {};
    SpiceDouble bounds[5][3] = {};
    SpiceInt boundCount = 0;
    getfov_c(-130102, 5, sizeof shape, sizeof fovFrame, shape, fovFrame, boresight, &boundCount, bounds);
    reset_c();
    int nonFinite = 0;
    const auto count = [&nonFinite](const double* values, int n) {
        for (int i = 0; !failed_c() && i < n; ++i)
            nonFinite += std::isfinite(values[i]) ? 0 : 1;
        reset_c();
    };
    for (const double et : epochs) {
        SpiceDouble lt = 0;
        for (const char* body : {"ITOKAWA", "HAYABUSA", "SUN", "EARTH"}) {
            SpiceDouble position[3];
            spkpos_c(body, et, "HAYABUSA_HP", "NONE", "ITOKAWA", position, &lt);
            count(position, 3);
        }
        SpiceDouble rotation[3][3];
        pxform_c(fovFrame, "HAYABUSA_HP", et, rotation);
        if (!failed_c()) {
            SpiceDouble angles[3];
            m2eul_c(rotation, 1, 2, 3, &angles[0], &angles[1], &angles[2]);
            count(angles, 3);
        }
        reset_c();
        SpiceDouble point[3] = {}, trgepc = 0, srfvec[3] = {};
        SpiceBoolean hit = SPICEFALSE;
        sincpt_c("Ellipsoid", "ITOKAWA", et, "IAU_ITOKAWA", "LT+S", "HAYABUSA", fovFrame, boresight, point, &trgepc,
                 srfvec, &hit);
        if (hit && !failed_c()) {
            SpiceDouble angles[3] = {};
            ilumin_c("Ellipsoid", "ITOKAWA", et, "IAU_ITOKAWA", "LT+S", "HAYABUSA", point, &trgepc, srfvec, &angles[0],
                     &angles[1], &angles[2]);
            count(angles, 3);
        }
        reset_c();
        pxform_c("ITOKAWA_FIXED", "HAYABUSA_HP", et, rotation);
        count(&rotation[0][0], 9);
    }
    return nonFinite;
}

// As the shape model reads its DSK: every plate and vertex in one read of
// the counts the file gives, every normal, then rays.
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
    for (SpiceInt p = 1; p <= dsk.plateCount; ++p) {
        SpiceDouble normal[3];
        dskn02_c(dsk.handle, &dsk.descriptor, p, normal);
    }
    reset_c();
    double reach = 0;
    for (double v : vertices)
        reach = std::fmax(reach, std::fabs(v));
    reach = 3 * reach + 1;
    for (int i = 0; i < 200; ++i) {
        // Directions spread over the sphere (a spiral of equal areas).
        const double z = 1 - (2 * i + 1) / 200.0;
        const double r = std::sqrt(1 - z * z);
        const double phi = i * 2.399963229728653;
        const SpiceDouble from[3] = {reach * r * std::cos(phi), reach * r * std::sin(phi), reach * z};
        const SpiceDouble towards[3] = {-from[0], -from[1], -from[2]};
        SpiceInt plate = 0;
        SpiceDouble point[3];
        SpiceBoolean found = SPICEFALSE;
        dskx02_c(dsk.handle, &dsk.descriptor, from, towards, &plate, point, &found);
        reset_c();
    }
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
    for (const char* k : hayabusa::join({hayabusa::baseKernels(), {hayabusa::amicaIk}, hayabusa::amicaSlices()}))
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
    if (std::strcmp(arch, "DAS") == 0 || (length > 4 && std::strcmp(file + length - 4, ".bds") == 0)) {
        dskReads(file);
    } else {
        furnsh_c(file);
        reset_c();
        if (std::strcmp(type, "SPK") == 0)
            spkReads(file);
        else if (std::strcmp(type, "CK") == 0)
            ckReads(file);
        if (std::strcmp(type, "SPK") == 0 || std::strcmp(type, "CK") == 0 || std::strcmp(type, "PCK") == 0) {
            std::vector<double> epochs;
            // Closer than the states of the slices (about a second apart),
            // as a user may pick any epoch.
            constexpr int steps = 1000;
            for (int i = 0; i <= steps; ++i)
                epochs.push_back(182502219.476 + (182502998.190 - 182502219.476) * i / steps);
            std::printf("non-finite values: %d\n", applicationReads(epochs));
        }
    }
    std::printf("survived\n");
    return 0;
}
