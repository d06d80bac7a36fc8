// Milliseconds per OpenCL pass (vertex rotation, footprint = ray cast + ray-mode
// detection, shadow) on the Itokawa shape model (49,152 plates). The footprint
// and shadow passes run beside the kernels they replaced (compiled in under
// ":/reference/") in the same process, so the counter speedup_vs_reference is
// a ratio of two times measured under the same load; `identical` is 1 when both
// give the same colours and state codes on every vertex. The scaling runs give
// the log-log slope of the pass time against the plate count. The plates'
// grouping is made once for a body and kept on the device (as the view makes
// it once per model read), so the pass times leave it out. Falls back to a
// synthetic body of about the same size when the model file is missing.

#include <benchmark/benchmark.h>

#include <QMatrix4x4>
#include <QVector3D>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "clkernelmeshes.h"
#include "clkernelrig.h"
#include "hostkernels.h"

using hostkernels::Float4;

namespace {

// Only "v x y z" and "f a b c" (optionally a/b/c) lines matter here.
std::vector<Float4> readObj(const char* path)
{
    std::ifstream in(path);
    std::vector<Float4> points, soup;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "v") {
            Float4 p;
            words >> p.x >> p.y >> p.z;
            points.push_back(p);
        } else if (key == "f") {
            std::string corner;
            std::vector<int> ids;
            while (words >> corner)
                ids.push_back(std::stoi(corner.substr(0, corner.find('/'))));
            if (ids.size() != 3)
                continue;
            for (int id : ids)
                if (id >= 1 && id <= static_cast<int>(points.size()))
                    soup.push_back(points[id - 1]);
            if (soup.size() % 3 != 0)
                soup.resize(soup.size() - soup.size() % 3);
        }
    }
    return soup;
}

// One target as the passes see it: the vertices turned by the model matrix and
// the turned sphere list.
struct Body {
    std::vector<Float4> vertex;   // model frame, w = sphere index
    std::vector<Float4> turned;   // scene frame
    std::vector<Float4> spheres;
    QMatrix4x4 model;

    explicit Body(std::vector<Float4> soup) : vertex(std::move(soup))
    {
        const std::vector<Float4> fixed = clmesh::assignSpheres(vertex);
        model.rotate(180.0f, QVector3D(0, 0, 1));
        model.rotate(30.0f, QVector3D(1, 0, 0));
        turned.resize(vertex.size());
        hostkernels::affineTranslate(vertex.data(), static_cast<int>(vertex.size()), model.constData(), turned.data());
        // The sphere centres turn with the model; w (radius or -1) stays.
        for (const Float4& s : fixed) {
            const QVector3D c = model.map(QVector3D(s.x, s.y, s.z));
            spheres.push_back({c.x(), c.y(), c.z(), s.w});
        }
    }
    int plates() const { return static_cast<int>(vertex.size() / 3); }
    std::vector<Float4> freshColours() const { return std::vector<Float4>(vertex.size(), Float4{0.6f, 0.5f, 0.4f, 0.0f}); }
};

// The camera and light of every pass: a 20-degree view from about 1.6 units
// whose border walk (the 1,916 positions of a 480 x 480 window) crosses the
// body, and the light of a shadow pass placed as the view places it, 1000
// body radii away.
struct Setting {
    std::vector<Float4> samples;
    QMatrix4x4 inverse;
    Float4 light{0.0f, 0.0f, 0.0f, 0.0f};
    int viewport[2] = {480, 480};

    Setting()
    {
        QMatrix4x4 projection;
        projection.perspective(20.0f, 1.0f, 0.1f, 100.0f);
        QMatrix4x4 view;
        view.lookAt(QVector3D(0.6f, -1.2f, 0.8f), QVector3D(0, 0, 0), QVector3D(0, 0, 1));
        inverse = (projection * view).inverted();
        const int w = 480, h = 480;
        for (int c = 0; c <= w - 2; ++c)
            samples.push_back({static_cast<float>(c), static_cast<float>(h + 1), 1, 1});
        for (int r = 0; r <= h - 2; ++r)
            samples.push_back({static_cast<float>(w - 2), static_cast<float>(h - r), 1, 1});
        for (int c = w - 1; c >= 1; --c)
            samples.push_back({static_cast<float>(c), 0, 1, 1});
        for (int r = h - 1; r >= 1; --r)
            samples.push_back({1, static_cast<float>(h - r), 1, 1});
        const QVector3D sun = QVector3D(0.5f, -0.6f, 0.62f).normalized() * (1000.0f * 0.3f);
        light = {sun.x(), sun.y(), sun.z(), 0.0f};
    }
};

Body& itokawa()
{
    static Body body([] {
        std::vector<Float4> soup = readObj(QUILL_SHAPE_MODEL);
        if (soup.empty()) {
            std::fprintf(stderr, "%s not readable: using a synthetic body of 50,000 plates\n", QUILL_SHAPE_MODEL);
            soup = clmesh::bumpyBodyOfSize(50, 0.25f, 0.25f);
        }
        return soup;
    }());
    return body;
}

const Setting& setting()
{
    static const Setting s;
    return s;
}

ClKernelRig& newKernels()
{
    static ClKernelRig rig;
    return rig;
}

ClKernelRig& referenceKernels()
{
    static ClKernelRig rig(":/reference/");
    return rig;
}

bool rigsReady(benchmark::State& state)
{
    for (ClKernelRig* rig : {&newKernels(), &referenceKernels()}) {
        if (!rig->ok()) {
            state.SkipWithError(rig->error().c_str());
            return false;
        }
    }
    return true;
}

template <typename F>
double timed(F&& run)
{
    const auto begin = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - begin;
    return spent.count();
}

bool sameColours(const std::vector<Float4>& a, const std::vector<Float4>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].x != b[k].x || a[k].y != b[k].y || a[k].z != b[k].z || a[k].w != b[k].w)
            return false;
    return true;
}

// The footprint pass: the border walk's rays, then ray-mode detection.
std::vector<Float4> footprint(ClKernelRig& rig, const Body& body, std::vector<Float4> colours)
{
    const Setting& s = setting();
    ClKernelRig::Detection job;
    rig.rayDirections(s.samples, s.inverse.constData(), s.viewport, job.direction, job.start);
    job.vertex = body.turned;
    job.spheres = body.spheres;
    job.colors = std::move(colours);
    rig.collisionDetection(job);
    return std::move(job.colors);
}

std::vector<Float4> shadow(ClKernelRig& rig, const Body& body, std::vector<Float4> colours)
{
    rig.shadowing(body.turned, body.spheres, setting().light, colours);
    return colours;
}

using Pass = std::vector<Float4> (*)(ClKernelRig&, const Body&, std::vector<Float4>);

// Times the pass with the new kernels over the benchmark's iterations and with
// the reference kernels over `referenceRuns` runs in the same process, and
// compares their results (every colour and state code, so equal plate sets).
void compareWithReference(benchmark::State& state, Pass pass, const Body& body, int referenceRuns, const char* code,
                          float codeValue)
{
    if (!rigsReady(state))
        return;
    std::vector<Float4> result = pass(newKernels(), body, body.freshColours()); // warms the kernel cache
    double total = 0.0;
    for (auto _ : state) {
        total += timed([&] { result = pass(newKernels(), body, body.freshColours()); });
        benchmark::DoNotOptimize(result.data());
    }
    std::vector<Float4> reference = pass(referenceKernels(), body, body.freshColours());
    double referenceTotal = 0.0;
    for (int r = 0; r < referenceRuns; ++r)
        referenceTotal += timed([&] { reference = pass(referenceKernels(), body, body.freshColours()); });

    const double ms = total / static_cast<double>(state.iterations());
    const double referenceMs = referenceTotal / referenceRuns;
    int marked = 0;
    for (size_t k = 0; k < result.size(); k += 3)
        marked += result[k].w == codeValue;
    state.counters["ms"] = ms;
    state.counters["reference_ms"] = referenceMs;
    state.counters["speedup_vs_reference"] = referenceMs / ms;
    state.counters["identical"] = sameColours(result, reference) ? 1 : 0;
    state.counters["plates"] = body.plates();
    state.counters[code] = marked;
}

void BM_RotationPass(benchmark::State& state)
{
    Body& body = itokawa();
    if (!rigsReady(state))
        return;
    std::vector<Float4> out;
    newKernels().affineTranslate(body.vertex, body.model.constData(), out); // warms the kernel cache
    for (auto _ : state) {
        newKernels().affineTranslate(body.vertex, body.model.constData(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["plates"] = body.plates();
}

void BM_FootprintPass(benchmark::State& state)
{
    compareWithReference(state, footprint, itokawa(), 2, "observed", 1.0f);
}

void BM_ShadowPass(benchmark::State& state)
{
    compareWithReference(state, shadow, itokawa(), 1, "shadowed", 100.0f);
}

// What an animation step with the shadow and automatic footprints on asks of
// the device: turn the target, a shadow pass, a footprint pass.
void BM_AnimationStepShadowAndFootprint(benchmark::State& state)
{
    Body& body = itokawa();
    if (!rigsReady(state))
        return;
    std::vector<Float4> turned, colours;
    for (auto _ : state) {
        newKernels().affineTranslate(body.vertex, body.model.constData(), turned);
        colours = shadow(newKernels(), body, body.freshColours());
        colours = footprint(newKernels(), body, std::move(colours));
        benchmark::DoNotOptimize(colours.data());
    }
    state.counters["plates"] = body.plates();
}

// Pass time against the plate count on one family of bodies (20 n^2 plates):
// the last size of each pass also reports the log-log slope over all sizes.
std::map<std::string, std::vector<std::pair<double, double>>>& scaling()
{
    static std::map<std::string, std::vector<std::pair<double, double>>> points;
    return points;
}

double logLogSlope(const std::vector<std::pair<double, double>>& points)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& p : points) {
        const double x = std::log(p.first), y = std::log(p.second);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = static_cast<double>(points.size());
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

constexpr int kScalingSizes[] = {16, 32, 50, 64}; // 5,120, 20,480, 50,000 and 81,920 plates

void scalingRun(benchmark::State& state, const char* name, Pass pass)
{
    if (!rigsReady(state))
        return;
    const int n = static_cast<int>(state.range(0));
    static std::map<int, Body> bodies;
    auto found = bodies.find(n);
    if (found == bodies.end())
        found = bodies.emplace(n, Body(clmesh::bumpyBodyOfSize(n, 0.25f, 0.25f))).first;
    const Body& body = found->second;
    std::vector<Float4> result = pass(newKernels(), body, body.freshColours());
    double total = 0.0;
    for (auto _ : state)
        total += timed([&] { result = pass(newKernels(), body, body.freshColours()); });
    const double ms = total / static_cast<double>(state.iterations());
    state.counters["plates"] = body.plates();
    state.counters["ms"] = ms;
    auto& points = scaling()[name];
    points.emplace_back(body.plates(), ms);
    if (n == kScalingSizes[3] && points.size() >= 2)
        state.counters["loglog_slope"] = logLogSlope(points);
}

void BM_ShadowScaling(benchmark::State& state) { scalingRun(state, "shadow", shadow); }
void BM_FootprintScaling(benchmark::State& state) { scalingRun(state, "footprint", footprint); }

void scalingSizes(benchmark::internal::Benchmark* b)
{
    for (int n : kScalingSizes)
        b->Arg(n);
}

} // namespace

BENCHMARK(BM_RotationPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FootprintPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_ShadowPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_AnimationStepShadowAndFootprint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
BENCHMARK(BM_ShadowScaling)->Apply(scalingSizes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3);
BENCHMARK(BM_FootprintScaling)->Apply(scalingSizes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3);
int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(resource);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
