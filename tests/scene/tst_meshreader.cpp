// Reading of the OBJ / MTL / ASCII STL subset, without any GL context.
#include "meshreader.h"
#include "scenetestutil.h"
#include "spheretree.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTextStream>

#include <cmath>

namespace {

// Everything one OBJ read yields: the reader's result, the model it filled and the problems it
// reported.
struct Read
{
    bool ok = false;
    Model model;
    QStringList problems;
};

// Writes the fixtures into a temporary directory. The MTL text, when given, is read first into the
// model's materials, so "usemtl" lines in the OBJ can find them. The directory is removed on
// return, after both reads have finished.
Read readObjText(const QByteArray& obj, MeshFlavour flavour = MeshFlavour::Target, const QByteArray& mtl = QByteArray())
{
    QTemporaryDir dir;
    Read r;
    if (!mtl.isEmpty())
        readMaterialFile(writeFixture(dir, "m.mtl", mtl), flavour, r.model.materials);
    MeshRawLists raw;
    r.ok = readModelFile(writeFixture(dir, "m.obj", obj), "OBJ", flavour, r.model, raw, &r.problems);
    // An OBJ read is expected to leave the raw lists empty; every test that uses this helper
    // checks this.
    EXPECT_TRUE(raw.rawVertices.isEmpty());
    EXPECT_TRUE(raw.rawNormals.isEmpty());
    EXPECT_TRUE(raw.rawColors.isEmpty());
    return r;
}

// The model stores one triangle per three entries, with a normal and a colour for each corner.
void expectConsistent(const Model& m)
{
    EXPECT_EQ(m.vertices.size() % 3, 0);
    EXPECT_EQ(m.vertices.size(), m.normals.size());
    EXPECT_EQ(m.vertices.size(), m.colors.size());
}

// Two triangles' worth of corners: 1 to 3 in the plane z = 0, and 4 to 6 offset by 5 on every
// axis.
const QByteArray sixVertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\nv 6 5 5\nv 5 6 5\n";
// The first three normals are unit axes. The other six lie along the axes with lengths 4 to 9, so
// a read normal of unit length shows that the reader scales normals to length 1.
const QByteArray nineNormals = "vn 1 0 0\nvn 0 1 0\nvn 0 0 1\nvn 0 0 4\nvn 0 5 0\nvn 6 0 0\n"
                               "vn 0 0 -7\nvn 0 -8 0\nvn -9 0 0\n";

} // namespace

TEST(MeshNames, BaseNameAndSuffix)
{
    struct Case { const char* path; const char* base; const char* suffix; };
    // The base name stops at the file name's first dot ("body.low.obj" gives "body"), and dots in
    // directory names are ignored. The suffix is the last extension in upper case, and is empty
    // when there is none.
    const Case cases[] = {
        {"/data/body.low.obj", "body", "OBJ"},
        {"/data/body.mtl", "body", "MTL"},
        {"/data/Body.obj", "Body", "OBJ"},
        {"rel/dir.d/model.stl", "model", "STL"},
        {"/data/noext", "noext", ""},
        {"", "", ""},
        {"/data/list.txt", "list", "TXT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meshBaseName(c.path), QString(c.base)) << c.path;
        EXPECT_EQ(meshSuffix(c.path), QString(c.suffix)) << c.path;
    }
}

TEST(MaterialReader, MaterialsInFileOrderWithFlavourAlpha)
{
    // The second material has a trailing comment after its Kd values and a texture-map line after
    // that.
    const QByteArray mtl = "# materials\nnewmtl a\nKa 0.1 0.2 0.3\nKd 0.4 0.5 0.6\nKs 0.7 0.8 0.9\n"
                           "newmtl b\nKd 1 0 0 # red, trailing comment\nmap_Kd texture.png\n";
    QTemporaryDir dir;
    const QString path = writeFixture(dir, "m.mtl", mtl);
    for (MeshFlavour flavour : {MeshFlavour::Target, MeshFlavour::Spacecraft}) {
        QVector<Material> materials;
        QVector4D lastKd;
        QStringList problems;
        ASSERT_TRUE(readMaterialFile(path, flavour, materials, &lastKd, &problems));
        // Only Kd's fourth component depends on the flavour: 0 for Target and 1 for Spacecraft. Ka
        // and Ks always carry 1.
        const float kdW = flavour == MeshFlavour::Target ? 0.0f : 1.0f;
        ASSERT_EQ(materials.size(), 2);
        EXPECT_EQ(materials[0].getMTL(), "a");
        EXPECT_EQ(materials[0].Ka, QVector4D(0.1f, 0.2f, 0.3f, 1.0f));
        EXPECT_EQ(materials[0].getKd(), QVector4D(0.4f, 0.5f, 0.6f, kdW));
        EXPECT_EQ(materials[0].Ks, QVector4D(0.7f, 0.8f, 0.9f, 1.0f));
        EXPECT_EQ(materials[1].getMTL(), "b");
        // The texture-map line names only a file: it must not overwrite Kd.
        EXPECT_EQ(materials[1].getKd(), QVector4D(1.0f, 0.0f, 0.0f, kdW));
        // lastKd receives the Kd of the last material read.
        EXPECT_EQ(lastKd, materials[1].getKd());
        // Exactly one line of this file is reported as a problem.
        EXPECT_EQ(problems.size(), 1);
    }
}

TEST(MaterialReader, NewMaterialKeywordPerFlavour)
{
    struct Case { const char* text; MeshFlavour flavour; QStringList names; };
    // A Kd before any "newmtl" gives one unnamed material under Target. Spacecraft accepts
    // "newmtlX" as the keyword and takes the next word as the name; Target does not. A bare
    // "newmtl" under Spacecraft gives no material. Repeated names keep file order.
    const Case cases[] = {
        {"Kd 1 1 1\n", MeshFlavour::Target, {""}},
        {"newmtlX glued\nKd 1 1 1\n", MeshFlavour::Spacecraft, {"glued"}},
        {"newmtlX glued\nKd 1 1 1\n", MeshFlavour::Target, {""}},
        {"newmtl\nnewmtl named\n", MeshFlavour::Spacecraft, {"named"}},
        {"newmtl a\nnewmtl b\nnewmtl c\n", MeshFlavour::Target, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        QVector<Material> materials;
        ASSERT_TRUE(readMaterialFile(writeFixture(dir, "m.mtl", c.text), c.flavour, materials));
        QStringList names;
        for (const Material& m : materials)
            names << m.getMTL();
        EXPECT_EQ(names, c.names) << c.text;
    }
}

TEST(MaterialReader, UnreadableFileIsReported)
{
    QVector<Material> materials;
    // A file that cannot be opened returns false and leaves the material list empty.
    EXPECT_FALSE(readMaterialFile("/nonexistent/dir/x.mtl", MeshFlavour::Target, materials));
    EXPECT_TRUE(materials.isEmpty());
    Model m;
    MeshRawLists raw;
    // The same holds for a model file.
    EXPECT_FALSE(readModelFile("/nonexistent/dir/x.obj", "OBJ", MeshFlavour::Target, m, raw));
}

TEST(ObjReader, FaceCornersAndNormals)
{
    struct Case
    {
        const char* name;
        QByteArray faces;
        QVector<QVector3D> positions;
        QVector<QVector3D> normals;
    };
    const QVector3D a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(5, 5, 5), e(6, 5, 5), f(5, 6, 5);
    // A quad keeps only its first three corners. A corner with no normal number takes the normal
    // of its own vertex number: "f 4 5 6" reads normals 4, 5 and 6, scaled to length 1. A texture
    // number is ignored.
    const Case cases[] = {
        {"quad keeps its first triangle", "f 1 2 3 4\n", {a, b, c}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"vertex//normal", "f 4//4 5//5 6//6\n", {d, e, f}, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}},
        {"vertex/texture/normal", "f 4/1/4 5/1/5 6/1/6\n", {d, e, f}, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}},
        {"vertex alone takes its own number", "f 4 5 6\n", {d, e, f}, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}},
        {"vertex/texture alone", "f 4/2 5/2 6/2\n", {d, e, f}, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}},
        {"explicit normals 7 8 9", "f 1//7 2//8 3//9\n", {a, b, c}, {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}},
    };
    for (const Case& tc : cases) {
        // The corners refer to the six vertices and nine normals that come before them in the same
        // file.
        const Read r = readObjText(sixVertices + nineNormals + tc.faces);
        ASSERT_EQ(r.model.vertices.size(), 3) << tc.name;
        expectConsistent(r.model);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(r.model.vertices[i], QVector4D(tc.positions[i], 1.0f)) << tc.name;
            EXPECT_EQ(r.model.normals[i], tc.normals[i]) << tc.name;
        }
    }
}

TEST(ObjReader, CornersWithoutNormalsTakeTheFaceNormal)
{
    // Shape models carry no "vn" lines; counter-clockwise corners face +z.
    struct Case { QByteArray face; QVector3D normal; };
    // For (0,0,0), (1,0,0), (0,1,0) the right-hand rule gives +z; reversing the order gives -z.
    // Corners 4 to 6 lie in the plane z = 5 and also turn counter-clockwise.
    const Case cases[] = {
        {"f 1 2 3\n", {0, 0, 1}},
        {"f 1 3 2\n", {0, 0, -1}},
        {"f 4 5 6\n", {0, 0, 1}},
        {"f 1/1 2/1 3/1\n", {0, 0, 1}},
    };
    for (const Case& c : cases) {
        const Read r = readObjText(sixVertices + c.face);
        ASSERT_EQ(r.model.normals.size(), 3) << c.face.constData();
        for (const QVector3D& n : r.model.normals)
            EXPECT_EQ(n, c.normal) << c.face.constData();
    }
    // With fewer "vn" lines than vertices, only the corners beyond them fall back.
    const Read r = readObjText(sixVertices + "vn 1 0 0\nvn 0 1 0\nf 1 2 3\n");
    EXPECT_EQ(r.model.normals[0], QVector3D(1, 0, 0));
    EXPECT_EQ(r.model.normals[1], QVector3D(0, 1, 0));
    EXPECT_EQ(r.model.normals[2], QVector3D(0, 0, 1));
}

TEST(ObjReader, TrailingCommentsKeepNumbering)
{
    // A comment after the numbers must not drop the vertex: every later
    // vertex number, and the faces using it, would move.
    const Read r = readObjText("v 0 0 0 # origin\nv 1 0 0\nv 0 1 0\n#v 9 9 9\nv 0 0 1\n"
                               "f 1 2 3 # first\n# f 1 2 4\nf 2 3 4\n");
    // Two faces make six corners. The commented "#v" and "# f" lines add nothing.
    ASSERT_EQ(r.model.vertices.size(), 6);
    EXPECT_EQ(r.model.vertices[0], QVector4D(0, 0, 0, 1));
    // The last corner is vertex 4, (0, 0, 1). If the "#v" line had been counted as a vertex, this
    // corner would have been (9, 9, 9).
    EXPECT_EQ(r.model.vertices[5], QVector4D(0, 0, 1, 1));
    EXPECT_TRUE(r.problems.isEmpty()) << r.problems.join("\n").toStdString();
}

TEST(ObjReader, ColourRules)
{
    const QByteArray mtl = "newmtl red\nKd 1 0 0\nnewmtl black\nKd 0 0 0\n";
    // Only the first vertex carries a colour, given as three extra numbers after its position.
    const QByteArray verts = "v 0 0 0 0.2 0.3 0.4\nv 1 0 0\nv 0 1 0\n";
    struct Case
    {
        const char* name;
        MeshFlavour flavour;
        QByteArray obj;
        bool hasColor;
        QVector<QVector4D> colors;
    };
    const QVector4D white0(1, 1, 1, 0), white1(1, 1, 1, 1);
    // Without materials, corners are white, with the flavour's fourth component. A known "usemtl"
    // gives the Kd colour, even over a vertex colour. An unknown name keeps the previous colour. A
    // black Kd gives way to the vertex colours, and uncoloured corners fall back to white. A
    // seven-token vertex, or a comment that names an MTL file, marks the model as coloured.
    const Case cases[] = {
        {"no material reference, plain vertices", MeshFlavour::Target, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false,
         {white0, white0, white0}},
        {"spacecraft white carries w 1", MeshFlavour::Spacecraft, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false,
         {white1, white1, white1}},
        {"material colour", MeshFlavour::Target, "mtllib m.mtl\n" + verts + "usemtl red\nf 1 2 3\n", true,
         {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}},
        {"unknown material keeps the previous colour", MeshFlavour::Target,
         "mtllib m.mtl\n" + verts + "usemtl red\nusemtl nosuch\nf 1 2 3\n", true,
         {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}}},
        {"black material takes vertex colours", MeshFlavour::Target,
         "mtllib m.mtl\n" + verts + "usemtl black\nf 1 2 3\n", true, {{0.2f, 0.3f, 0.4f, 0}, white0, white0}},
        {"seven-token vertex alone marks colour", MeshFlavour::Spacecraft, verts + "f 1 2 3\n", true,
         {{0.2f, 0.3f, 0.4f, 1}, white1, white1}},
        {"comment naming an MTL marks colour", MeshFlavour::Target, "# see m.MTL\n" + verts + "f 1 2 3\n", true,
         {{0.2f, 0.3f, 0.4f, 0}, white0, white0}},
    };
    for (const Case& c : cases) {
        const Read r = readObjText(c.obj, c.flavour, mtl);
        EXPECT_EQ(r.model.hasColor, c.hasColor) << c.name;
        ASSERT_EQ(r.model.colors.size(), 3) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.model.colors[i], c.colors[i]) << c.name << " corner " << i;
    }
}

TEST(ObjReader, MalformedLinesAreSkippedWithoutReadingPastTokens)
{
    static const char garbage[] = "\xff\xfe\x00\x01v \x80\x81\nf 1 2 3\n";
    struct Case { const char* name; QByteArray lines; int polygons; };
    // Each case is appended to three good vertices. A rejected face adds no corners. A rejected
    // vertex or normal line shifts the numbers that later faces refer to. A corner number that is
    // zero, negative, overflowing or not yet read drops the whole face. Non-numeric coordinates
    // are read as 0, so "v a b c" still becomes vertex 4.
    const Case cases[] = {
        {"vertex with two numbers", "v 1 2\nf 1 2 3\n", 1},
        {"normal with one number", "vn 1\nf 1//1 2//1 3//1\n", 0},
        {"face with two corners", "f 1 2\n", 0},
        {"face with bare keyword", "f\nf \n", 0},
        {"corner zero", "f 0 1 2\n", 0},
        {"negative corner", "f -1 -2 -3\n", 0},
        {"non-numeric corner", "f a b c\n", 0},
        {"corner beyond vertices read", "f 1 2 99\n", 0},
        {"corner naming a later vertex", "f 1 2 4\nv 7 7 7\n", 0},
        {"normal beyond normals read", "f 1//99 2//99 3//99\n", 0},
        {"huge corner number", "f 99999999999999999999 1 2\n", 0},
        {"slashes only", "f / // ///\n", 0},
        {"usemtl without name", "usemtl\nusemtl \nf 1 2 3\n", 1},
        {"non-numeric coordinates read as 0", "v a b c\nf 1 2 4\n", 1},
        {"garbage bytes", QByteArray(garbage, sizeof(garbage) - 1), 1},
        {"long line", "f " + QByteArray(100000, '1') + " 1 2\nf 1 2 3\n", 1},
    };
    for (const Case& c : cases) {
        const Read r = readObjText("v 0 0 0\nv 1 0 0\nv 0 1 0\n" + c.lines);
        // Malformed lines never fail the read as a whole; they are only skipped.
        EXPECT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.model.vertices.size(), 3 * c.polygons) << c.name;
        expectConsistent(r.model);
    }
}

TEST(ObjReader, OtherTypesReadNothing)
{
    QTemporaryDir dir;
    // The contents are valid OBJ, but the type passed in decides which parser runs.
    const QString path = writeFixture(dir, "m.txt", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    Model m;
    MeshRawLists raw;
    // An unhandled type still returns true; it just adds nothing.
    EXPECT_TRUE(readModelFile(path, "TXT", MeshFlavour::Target, m, raw));
    EXPECT_TRUE(m.vertices.isEmpty());
}

TEST(StlReader, FacetsAndMalformedLines)
{
    // The stated facet normal has length 2, and the expected (0, 0, 1) shows that it is scaled to
    // unit length.
    const QByteArray facet = "facet normal 0 0 2\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                             "endloop\nendfacet\n";
    struct Case { const char* name; QByteArray body; int polygons; QVector3D normal; };
    // A facet normal with too few numbers keeps the previous normal, which is (0, 0, 0) before any
    // facet. A vertex with two numbers is skipped, and three vertices that do not complete a
    // triangle are dropped. Comments after numbers are ignored.
    const Case cases[] = {
        {"one facet", facet, 1, {0, 0, 1}},
        {"two facets", facet + facet, 2, {0, 0, 1}},
        {"short facet normal keeps the previous one", "facet normal 1\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n", 1,
         {0, 0, 0}},
        {"vertex with two numbers skipped", facet + "facet normal 0 1 0\nvertex 1 2\nvertex 0 0 0\n", 1, {0, 0, 1}},
        {"trailing part-triangle dropped", facet + "facet normal 0 1 0\nvertex 1 2 3\nvertex 4 5 6\n", 1, {0, 0, 1}},
        {"comment after numbers", "facet normal 0 0 1 # up\nvertex 0 0 0 # a\nvertex 1 0 0\nvertex 0 1 0\n", 1,
         {0, 0, 1}},
    };
    for (MeshFlavour flavour : {MeshFlavour::Target, MeshFlavour::Spacecraft}) {
        for (const Case& c : cases) {
            QTemporaryDir dir;
            Model m;
            MeshRawLists raw;
            ASSERT_TRUE(readModelFile(writeFixture(dir, "m.stl", "solid test\n" + c.body + "endsolid test\n"), "STL",
                                      flavour, m, raw));
            ASSERT_EQ(m.vertices.size(), 3 * c.polygons) << c.name;
            expectConsistent(m);
            // STL corners are grey, with the flavour's fourth component.
            const QVector4D grey(0.5f, 0.5f, 0.5f, flavour == MeshFlavour::Target ? 0.0f : 1.0f);
            for (int i = 0; i < m.vertices.size(); ++i) {
                EXPECT_EQ(m.colors[i], grey) << c.name;
                // Positions from STL carry 1 in w.
                EXPECT_EQ(m.vertices[i].w(), 1.0f) << c.name;
            }
            if (c.polygons > 0) {
                EXPECT_EQ(m.normals[0], c.normal) << c.name;
            }
        }
    }
}

TEST(ObjReader, ReadsAppendAfterEarlierPolygons)
{
    QTemporaryDir dir;
    const QString a = writeFixture(dir, "a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const QString b = writeFixture(dir, "b.obj", "v 0 0 7\nv 1 0 7\nv 0 1 7\nf 3 2 1\n");
    Model m;
    MeshRawLists raw;
    ASSERT_TRUE(readModelFile(a, "OBJ", MeshFlavour::Target, m, raw));
    // Vertex numbers restart with each file.
    ASSERT_TRUE(readModelFile(b, "OBJ", MeshFlavour::Target, m, raw));
    ASSERT_EQ(m.vertices.size(), 6);
    EXPECT_EQ(m.vertices[3], QVector4D(0, 1, 7, 1));
    EXPECT_EQ(m.vertices[5], QVector4D(0, 0, 7, 1));
}

// A pair whose file cannot be read must not end the session or leave half a
// mesh behind: the meshes read before stay as they were.
TEST(MeshPair, UnreadableFileLeavesTheModelAsItWas)
{
    QTemporaryDir dir;
    const QString mtl = writeFixture(dir, "a.mtl", "newmtl grey\nKd 0.5 0.5 0.5\n");
    const QString obj = writeFixture(dir, "a.obj", "usemtl grey\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    Model m;
    QString error;
    // The first pair reads fully, so the model holds one triangle and one set of materials before
    // the failing cases run.
    ASSERT_TRUE(readMeshPair(mtl, obj, "OBJ", MeshFlavour::Target, m, nullptr, &error));
    ASSERT_EQ(m.vertices.size(), 3);
    const int materials = m.materials.size();

    struct Case { QString mtl, obj, message; };
    // A missing model file, a missing material file, and a directory passed as the model file.
    // Each case has its own error message prefix.
    const Case cases[] = {
        {mtl, dir.filePath("missing.obj"), "can not read model file"},
        {dir.filePath("missing.mtl"), obj, "can not read mtl file"},
        {mtl, dir.path(), "can not read model file"}, // a folder, not a file
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(readMeshPair(c.mtl, c.obj, "OBJ", MeshFlavour::Target, m, nullptr, &error)) << c.obj.toStdString();
        EXPECT_TRUE(error.startsWith(c.message)) << error.toStdString();
        EXPECT_EQ(m.vertices.size(), 3);
        // The material count is unchanged even when the material file itself read fine, so nothing
        // from a failing pair remains in the model.
        EXPECT_EQ(m.materials.size(), materials);
        expectConsistent(m);
    }
}

// The real Itokawa model: 49152 plates over 25350 vertices, no "vn" lines.
TEST(ItokawaModel, MatchesThePlateFileAndTheSphereTree)
{
    const QString obj = sharedData("shapes/itokawa_64q.obj");
    const QString mtl = sharedData("shapes/itokawa_64q.mtl");
    const QString plt = sharedData("shapes/itokawa_64q.plt");

    Model m;
    QVector4D lastKd;
    // The materials are read first, so the model's "usemtl" can find them.
    ASSERT_TRUE(readMaterialFile(mtl, MeshFlavour::Target, m.materials, &lastKd));
    MeshRawLists raw;
    QStringList problems;
    ASSERT_TRUE(readModelFile(obj, "OBJ", MeshFlavour::Target, m, raw, &problems));
    EXPECT_TRUE(problems.isEmpty());

    // The file's own counts.
    int vLines = 0, fLines = 0;
    {
        QFile f(obj);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        while (!f.atEnd()) {
            const QByteArray line = f.readLine();
            // The prefix "v " excludes "vn" and other keywords that start with v.
            vLines += line.startsWith("v ");
            fLines += line.startsWith("f ");
        }
    }
    EXPECT_EQ(vLines, 25350);
    EXPECT_EQ(fLines, 49152);
    // Every "f" line yields exactly one triangle.
    ASSERT_EQ(m.vertices.size(), 3 * fLines);
    expectConsistent(m);
    EXPECT_TRUE(m.hasColor);
    EXPECT_EQ(lastKd, QVector4D(0.6f, 0.6f, 0.6f, 0.0f));
    // Samples every 997th corner instead of checking all of them.
    for (int i = 0; i < m.colors.size(); i += 997)
        EXPECT_EQ(m.colors[i], QVector4D(0.6f, 0.6f, 0.6f, 0.0f));

    // Polygon k is plate k + 1 of the plate file (which the DSK was made from).
    {
        QFile f(plt);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        QTextStream in(&f);
        int nv = 0;
        in >> nv;
        ASSERT_EQ(nv, vLines);
        QVector<QVector3D> pv(nv);
        for (int i = 0; i < nv; ++i) {
            int index;
            double x, y, z;
            in >> index >> x >> y >> z;
            // Indices in the file start at 1.
            pv[index - 1] = QVector3D(float(x), float(y), float(z));
        }
        int np = 0;
        in >> np;
        ASSERT_EQ(np, fLines);
        int mismatches = 0;
        for (int k = 0; k < np; ++k) {
            int index, v1, v2, v3;
            in >> index >> v1 >> v2 >> v3;
            const int vs[3] = {v1, v2, v3};
            for (int c = 0; c < 3; ++c)
                mismatches += (m.vertices[3 * (index - 1) + c].toVector3D() - pv[vs[c] - 1]).length() > 1e-6f;
        }
        EXPECT_EQ(mismatches, 0);
    }

    // Face normals by the right-hand rule point outwards on a closed body:
    // nearly every plate faces away from the body's centre.
    int outward = 0;
    for (int k = 0; k < fLines; ++k) {
        const QVector3D cen = (m.vertices[3 * k].toVector3D() + m.vertices[3 * k + 1].toVector3D() +
                                 m.vertices[3 * k + 2].toVector3D()) / 3.0f;
        // Face normals have unit length.
        EXPECT_NEAR(m.normals[3 * k].length(), 1.0f, 1e-5f);
        outward += QVector3D::dotProduct(m.normals[3 * k], cen) > 0.0f;
    }
    // The threshold uses integer division: 49152 × 95 / 100 = 46694.
    EXPECT_GT(outward, fLines * 95 / 100);

    boundingShpere root;
    QVector<boundingShpere> l1, l2, l3;
    // Builds the root and the three levels of spheres.
    spheretree::build(root, l1, l2, l3);
    // Writes into the w of each vertex the index of the level-3 sphere its polygon belongs to; the
    // checks below read w as that index.
    spheretree::assignMembers(l3, m.vertices);

    // Membership against an independent per-axis nearest-centre rule, and
    // every centroid within its cell's reach of the sphere centre.
    const float axisValues[8] = {0.2805556f, 0.1694445f, 0.1305556f, 0.0194444f,
                                 -0.0194444f, -0.1305556f, -0.1694445f, -0.2805556f};
    QSet<int> used;
    int wrong = 0;
    for (int k = 0; k < fLines; ++k) {
        const float w = m.vertices[3 * k].w();
        // All three corners of a polygon carry the same cell index.
        ASSERT_EQ(w, m.vertices[3 * k + 1].w());
        ASSERT_EQ(w, m.vertices[3 * k + 2].w());
        const int s = int(w);
        // The index must be a whole number inside the 512 cells.
        ASSERT_TRUE(s >= 0 && s < 512 && float(s) == w);
        used.insert(s);
        const QVector3D cen = (m.vertices[3 * k].toVector3D() + m.vertices[3 * k + 1].toVector3D() +
                                 m.vertices[3 * k + 2].toVector3D()) / 3.0f;
        for (int axis = 0; axis < 3; ++axis) {
            float best = axisValues[0];
            for (float v : axisValues)
                if (std::fabs(v - cen[axis]) < std::fabs(best - cen[axis]))
                    best = v;
            // The assigned cell's centre must be, on each axis, the value nearest to the polygon's
            // centroid.
            wrong += std::fabs(l3[s].center[axis] - best) > 1e-6f;
            EXPECT_LE(std::fabs(l3[s].center[axis] - cen[axis]), 0.0556f);
        }
        // Every vertex lies inside the reach of the level-3 grid.
        for (int c = 0; c < 3; ++c)
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_LE(std::fabs(m.vertices[3 * k + c][axis]), 0.3629f);
    }
    EXPECT_EQ(wrong, 0);
    for (int i = 0; i < 512; ++i)
        EXPECT_EQ(l3[i].isInPolygons != 0, used.contains(i)) << i;
    EXPECT_EQ(root.toVector4D().w(), -1.0f);
}
