// Milliseconds per GPU pass (vertex rotation, footprint = ray cast + ray-mode
// detection, shadow) on the Itokawa shape model (49,152 plates), each beside the
// same rules run by one thread of plain C++. Counters: host_ms, and speedup =
// host time / OpenCL time. Falls back to a synthetic body of the same size when
// the model file is missing.

#include <benchmark/benchmark.h>

#include <QMatrix4x4>
#include <QVector3D>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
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

struct Scene {
    std::vector<Float4> vertex;   // model frame, w = sphere index
    std::vector<Float4> turned;   // scene frame
    std::vector<Float4> spheres;
    QMatrix4x4 model;
    std::vector<Float4> samples;  // the 1,916-position border walk of a 480 x 480 window
    QMatrix4x4 inverse;
    Float4 light{0.0f, 0.0f, 500.0f, 0.0f};
    ClKernelRig rig;

    Scene()
    {
        vertex = readObj(QUILL_SHAPE_MODEL);
        if (vertex.empty()) {
            std::fprintf(stderr, "%s not readable: using a synthetic body of 81,920 plates\n", QUILL_SHAPE_MODEL);
            vertex = clmesh::bumpyBody(6, 0.25f, 0.25f);
        }
        clmesh::assignSpheres(vertex);
        model.rotate(180.0f, QVector3D(0, 0, 1));
        model.rotate(30.0f, QVector3D(1, 0, 0));
        turned.resize(vertex.size());
        hostkernels::affineTranslate(vertex.data(), static_cast<int>(vertex.size()), model.constData(), turned.data());
        // The sphere centres turn with the model; w (radius or -1) stays.
        const std::vector<Float4> fixed = clmesh::assignSpheres(vertex);
        for (const Float4& s : fixed) {
            const QVector3D c = model.map(QVector3D(s.x, s.y, s.z));
            spheres.push_back({c.x(), c.y(), c.z(), s.w});
        }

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
    }

    std::vector<Float4> freshColours() const { return std::vector<Float4>(vertex.size(), Float4{0.6f, 0.5f, 0.4f, 0.0f}); }
};

Scene& scene()
{
    static Scene s;
    return s;
}

template <typename F>
double hostMilliseconds(int repeats, F&& run)
{
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        run();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - begin;
    return spent.count() / repeats;
}

// Plates whose state code differs between the OpenCL and the host result.
int codeMismatches(const std::vector<Float4>& a, const std::vector<Float4>& b)
{
    int count = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); k += 3)
        count += a[k].w != b[k].w;
    return count;
}

void report(benchmark::State& state, double hostMs, double openclMsTotal)
{
    const double openclMs = openclMsTotal / static_cast<double>(state.iterations());
    state.counters["host_ms"] = hostMs;
    state.counters["opencl_ms"] = openclMs;
    state.counters["speedup"] = hostMs / openclMs;
    state.counters["plates"] = static_cast<double>(scene().vertex.size() / 3);
}

template <typename F>
double timed(F&& run)
{
    const auto begin = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - begin;
    return spent.count();
}

void BM_RotationPass(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.rig.ok()) {
        state.SkipWithError(s.rig.error().c_str());
        return;
    }
    std::vector<Float4> out;
    s.rig.affineTranslate(s.vertex, s.model.constData(), out); // warms the kernel cache
    double total = 0.0;
    for (auto _ : state) {
        total += timed([&] { s.rig.affineTranslate(s.vertex, s.model.constData(), out); });
        benchmark::DoNotOptimize(out.data());
    }
    std::vector<Float4> host(s.vertex.size());
    const double hostMs = hostMilliseconds(20, [&] {
        hostkernels::affineTranslate(s.vertex.data(), static_cast<int>(s.vertex.size()), s.model.constData(),
                                     host.data());
        benchmark::DoNotOptimize(host.data());
    });
    report(state, hostMs, total);
}

void BM_FootprintPass(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.rig.ok()) {
        state.SkipWithError(s.rig.error().c_str());
        return;
    }
    const int viewport[2] = {480, 480};
    auto openclPass = [&](std::vector<Float4>& colours) {
        ClKernelRig::Detection job;
        s.rig.rayDirections(s.samples, s.inverse.constData(), viewport, job.direction, job.start);
        job.vertex = s.turned;
        job.spheres = s.spheres;
        job.colors = std::move(colours);
        s.rig.collisionDetection(job);
        colours = std::move(job.colors);
    };
    std::vector<Float4> colours = s.freshColours();
    openclPass(colours);
    double total = 0.0;
    for (auto _ : state) {
        colours = s.freshColours();
        total += timed([&] { openclPass(colours); });
    }
    int observed = 0;
    for (size_t k = 0; k < colours.size(); k += 3)
        observed += colours[k].w == 1.0f;

    std::vector<Float4> host;
    const double hostMs = hostMilliseconds(3, [&] {
        std::vector<Float4> directions(s.samples.size()), starts(s.samples.size());
        host = s.freshColours();
        hostkernels::rayDirections(s.samples.data(), static_cast<int>(s.samples.size()), s.inverse.constData(),
                                   viewport, directions.data(), starts.data());
        hostkernels::collisionRayMode(s.turned.data(), static_cast<int>(s.turned.size()), starts.data(),
                                      directions.data(), static_cast<int>(starts.size()), s.spheres.data(),
                                      Float4{0, 1, 0, 1}, false, host.data(), nullptr);
        benchmark::DoNotOptimize(host.data());
    });
    report(state, hostMs, total);
    state.counters["observed"] = observed;
    state.counters["mismatches"] = codeMismatches(colours, host);
}

void BM_ShadowPass(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.rig.ok()) {
        state.SkipWithError(s.rig.error().c_str());
        return;
    }
    std::vector<Float4> colours = s.freshColours();
    s.rig.shadowing(s.turned, s.spheres, s.light, colours);
    double total = 0.0;
    for (auto _ : state) {
        colours = s.freshColours();
        total += timed([&] { s.rig.shadowing(s.turned, s.spheres, s.light, colours); });
    }
    int shadowed = 0;
    for (size_t k = 0; k < colours.size(); k += 3)
        shadowed += colours[k].w == 100.0f;

    std::vector<Float4> host;
    const double hostMs = hostMilliseconds(1, [&] {
        host = s.freshColours();
        hostkernels::shadowing(s.turned.data(), static_cast<int>(s.turned.size()), s.spheres.data(), s.light,
                               host.data());
        benchmark::DoNotOptimize(host.data());
    });
    report(state, hostMs, total);
    state.counters["shadowed"] = shadowed;
    state.counters["mismatches"] = codeMismatches(colours, host);
}

} // namespace

BENCHMARK(BM_RotationPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FootprintPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShadowPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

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
