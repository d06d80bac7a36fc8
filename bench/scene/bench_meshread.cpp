// Reading a shape model (MTL + OBJ) and assigning its polygons to the sphere
// tree, per polygon, with the memory the mesh keeps per polygon.
//
//   bench_scene_meshread                      all sizes
//   bench_scene_meshread --benchmark_filter=Itokawa
#include "meshreader.h"
#include "spheretree.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector3D>

#include <malloc.h>

#include <cmath>

namespace {

// A sphere of radius 0.25 made by subdividing an icosahedron: 20 * 4^level plates.
QString writeIcosphere(const QString& dir, int level)
{
    // v holds the unit-length vertices; midpoints are appended, so earlier indices in f stay
    // valid.
    QVector<QVector3D> v;
    // The golden ratio: cyclic permutations of (±1, ±t, 0) give the icosahedron's 12 corners.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const float corners[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                               {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (const auto& p : corners)
        v.append(QVector3D(p[0], p[1], p[2]).normalized());
    // Twenty faces as index triples.
    QVector<int> f = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6,
                      7, 1, 8, 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7,
                      9, 8, 1};
    // Each level splits every triangle into four: level 4 gives 5120 plates, level 6 gives 81920.
    for (int l = 0; l < level; ++l) {
        // Neighbouring triangles share one midpoint vertex per edge, so the mesh stays closed
        // without duplicate vertices; the table is per level because the edges change.
        QHash<quint64, int> mid;
        auto midpoint = [&](int a, int b) {
            // The key does not depend on order: edges (7, 3) and (3, 7) both give 3 << 32 | 7.
            const quint64 key = a < b ? (quint64(a) << 32 | quint64(b)) : (quint64(b) << 32 | quint64(a));
            auto it = mid.find(key);
            if (it != mid.end())
                return *it;
            // Normalising pushes the midpoint back out onto the sphere.
            v.append(((v[a] + v[b]) / 2.0f).normalized());
            mid.insert(key, v.size() - 1);
            return v.size() - 1;
        };
        QVector<int> next;
        for (int i = 0; i < f.size(); i += 3) {
            const int a = f[i], b = f[i + 1], c = f[i + 2];
            const int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            // Three corner triangles and the middle one, each keeping the parent's winding.
            next << a << ab << ca << b << bc << ab << c << ca << bc << ab << bc << ca;
        }
        f = next;
    }
    // The path is returned without an extension; readAndAssign adds .mtl and .obj.
    const QString base = dir + QStringLiteral("/sphere%1").arg(level);
    QFile obj(base + ".obj");
    obj.open(QIODevice::WriteOnly);
    QTextStream out(&obj);
    out << "mtllib sphere" << level << ".mtl\nusemtl grey\n";
    for (const QVector3D& p : v)
        out << "v " << p.x() * 0.25f << ' ' << p.y() * 0.25f << ' ' << p.z() * 0.25f << '\n';
    for (int i = 0; i < f.size(); i += 3)
        out << "f " << f[i] + 1 << ' ' << f[i + 1] + 1 << ' ' << f[i + 2] + 1 << '\n';
    // Empties the stream's buffer into the file before obj closes at the end of the scope.
    out.flush();
    QFile mtl(base + ".mtl");
    mtl.open(QIODevice::WriteOnly);
    mtl.write("newmtl grey\nKd 0.6 0.6 0.6\n");
    return base;
}

void readAndAssign(benchmark::State& state, const QString& base)
{
    const QString mtl = base + ".mtl", obj = base + ".obj";
    int polygons = 0;
    size_t retained = 0;
    size_t listBytes = 0;
    for (auto _ : state) {
        // Heap in use, taken from glibc as small-block bytes plus mmapped bytes.
        const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        {
            // Everything read lives inside this block, so every iteration reads afresh and frees
            // it all.
            Model model;
            MeshRawLists raw;
            readMaterialFile(mtl, MeshFlavour::Target, model.materials);
            readModelFile(obj, "OBJ", MeshFlavour::Target, model, raw);
            boundingShpere root;
            QVector<boundingShpere> l1, l2, l3;
            spheretree::build(root, l1, l2, l3);
            spheretree::assignMembers(l3, model.vertices);
            polygons = model.vertices.size() / 3;
            // Taken while the model and tree are still alive, so it counts what they hold.
            retained = mallinfo2().uordblks + mallinfo2().hblkhd - before;
            // Capacities count reserved but unused slots too.
            listBytes = size_t(model.vertices.capacity()) * sizeof(QVector4D) +
                        size_t(model.colors.capacity()) * sizeof(QVector4D) +
                        size_t(model.normals.capacity()) * sizeof(QVector3D);
            benchmark::DoNotOptimize(model.vertices.constData());
        }
    }
    // Counted in polygons, so the rate reads as polygons per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * polygons);
    state.counters["polygons"] = polygons;
    state.counters["time_per_polygon"] =
        benchmark::Counter(double(polygons), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // A file that yields no polygons gives 0 instead of dividing by zero.
    state.counters["heap_bytes_per_polygon"] = polygons ? double(retained) / polygons : 0.0;
    state.counters["list_bytes_per_polygon"] = polygons ? double(listBytes) / polygons : 0.0;
}

QTemporaryDir& scratch()
{
    // One directory for all levels, removed when the program exits.
    static QTemporaryDir dir;
    return dir;
}

void BM_ReadAndAssign_Icosphere(benchmark::State& state)
{
    // Each level's files are written once, however often the benchmark function runs.
    static QHash<int, QString> files;
    const int level = int(state.range(0));
    if (!files.contains(level))
        files.insert(level, writeIcosphere(scratch().path(), level));
    readAndAssign(state, files.value(level));
}
BENCHMARK(BM_ReadAndAssign_Icosphere)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_ReadAndAssign_Itokawa(benchmark::State& state)
{
    readAndAssign(state, QString::fromUtf8(QUILL_SHARED_DATA) + "/shapes/itokawa_64q");
}
BENCHMARK(BM_ReadAndAssign_Itokawa)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
