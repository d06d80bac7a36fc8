// One frame's geometry through computeElements beside the same toolkit calls
// made directly. The figure is the ratio: what our conventions and failure
// checks add to the toolkit's own work (target: under 1.1).
#include "computeelements.h"
#include "spiceerrorprobe.h"
#include "spicetoolkit.h"

#include "../../tests/support/hayabusadata.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

constexpr double epoch = 182502300.0; // inside the AMICA slices
constexpr int amica = -130102;

void loadKernels()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    char action[] = "IGNORE";
    erract_c("SET", 0, action);
    // AMICA alone, and the first slices that hold the epoch.
    using namespace hayabusa;
    for (const char* k : join({baseKernels(), {amicaIk, amicaSpk0, amicaCk0}}))
        furnsh_c(dataPath(k).c_str());
}

void ourFrame(computeElements& ce, double et)
{
    SpiceDouble sun[3], earth[3], sc[3], target[3], boresight[3], up[3], roll, pitch, yaw, phase, inc, em;
    SpiceBoolean found;
    GLfloat m[16];
    // As the view does: one probe around the frame, so the operations' own
    // probes nest inside it for free.
    SpiceErrorProbe frame;
    ce.computePos("HAYABUSA", "ITOKAWA", et, sun, earth, sc, target);
    ce.computeAttitude(amica, "HAYABUSA_HP", et, boresight, up, &roll, &pitch, &yaw);
    ce.compTargetRotateMatrix("ITOKAWA", "HAYABUSA_HP", et, m);
    ce.computeIllum("HAYABUSA", amica, et, "ITOKAWA", &phase, &inc, &em, &found);
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(em);
    benchmark::DoNotOptimize(frame.failed());
}

void directFrame(double et)
{
    SpiceDouble sun[3], earth[3], sc[3], target[3], lt, bs[3], bounds[5][3], up[3], r[3][3], v[3], a3, a2, a1;
    SpiceInt n;
    SpiceBoolean found;
    char shape[100], frame[100];
    spkpos_c("ITOKAWA", et, "HAYABUSA_HP", "NONE", "ITOKAWA", target, &lt);
    spkpos_c("HAYABUSA", et, "HAYABUSA_HP", "NONE", "ITOKAWA", sc, &lt);
    spkpos_c("SUN", et, "HAYABUSA_HP", "NONE", "ITOKAWA", sun, &lt);
    spkpos_c("EARTH", et, "HAYABUSA_HP", "NONE", "ITOKAWA", earth, &lt);
    getfov_c(amica, 5, 100, 100, shape, frame, bs, &n, bounds);
    gdpool_c("INS-130102_UPVECTOR", 0, 3, &n, up, &found);
    pxform_c(frame, "HAYABUSA_HP", et, r);
    mxv_c(r, bs, v);
    mxv_c(r, up, v);
    m2eul_c(r, 1, 2, 3, &a3, &a2, &a1);
    pxform_c("ITOKAWA_FIXED", "HAYABUSA_HP", et, r);
    xpose_c(r, r);
    SpiceDouble point[3], trgepc, srfvec[3], phase, inc, em;
    sincpt_c("Ellipsoid", "ITOKAWA", et, "IAU_ITOKAWA", "LT+S", "HAYABUSA", frame, bs, point, &trgepc, srfvec, &found);
    ilumin_c("Ellipsoid", "ITOKAWA", et, "IAU_ITOKAWA", "LT+S", "HAYABUSA", point, &trgepc, srfvec, &phase, &inc, &em);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(em);
}

void BM_FrameGeometry(benchmark::State& state)
{
    loadKernels();
    computeElements ce;
    double et = epoch;
    for (auto _ : state) {
        ourFrame(ce, et);
        et += 0.001; // defeat the toolkit's same-epoch caches as a moving epoch would
    }
}
BENCHMARK(BM_FrameGeometry);

void BM_FrameToolkitDirect(benchmark::State& state)
{
    loadKernels();
    double et = epoch;
    for (auto _ : state) {
        directFrame(et);
        et += 0.001;
    }
}
BENCHMARK(BM_FrameToolkitDirect);

// Both forms interleaved in one run, so drift of the machine affects them alike.
void BM_OverheadRatio(benchmark::State& state)
{
    loadKernels();
    computeElements ce;
    using clock = std::chrono::steady_clock;
    double ours = 0, direct = 0, et = epoch;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            auto t0 = clock::now();
            ourFrame(ce, et);
            auto t1 = clock::now();
            directFrame(et + 0.0005);
            auto t2 = clock::now();
            ours += std::chrono::duration<double>(t1 - t0).count();
            direct += std::chrono::duration<double>(t2 - t1).count();
            et += 0.001;
        }
    }
    state.counters["ratio"] = direct > 0 ? ours / direct : 0;
}
BENCHMARK(BM_OverheadRatio)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
