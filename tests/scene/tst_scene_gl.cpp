// The parts of the scene data that need the drawing context: buffers,
// drawing, colour-state uploads, the target texture and the instrument
// projection. Runs on Xvfb with a QGLWidget made current.
#define GL_GLEXT_PROTOTYPES 1
#include "drawSpacecraftModel.h"
#include "drawTargetModel.h"
#include "scenetestutil.h"
#include "spacecraftparam.h"
#include "spicetoolkit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGLWidget>
#include <QImage>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// The widget is double buffered with a depth buffer and sized 64 by 64, the size that SetUp's
// viewport and the pixel reads assume.
class ContextWidget : public QGLWidget
{
public:
    ContextWidget() : QGLWidget(QGLFormat(QGL::DoubleBuffer | QGL::DepthBuffer)) { resize(64, 64); }
};

// Set in main before RUN_ALL_TESTS and null until then. Every fixture makes its context current.
ContextWidget* g_widget = nullptr;

class SceneGl : public ::testing::Test
{
protected:
    // Resets the context before each test: identity matrices, so that vertex x and y are device
    // coordinates; lighting and depth test off; and a black cleared window.
    void SetUp() override
    {
        ASSERT_TRUE(g_widget->isValid());
        g_widget->makeCurrent();
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

// Reads the whole bound buffer back as 16-byte four-float records. The size is divided down, so 48
// bytes gives 3 records. The buffer is unbound afterwards so that later draws see no array buffer
// left bound.
QVector<QVector4D> readBuffer(GLuint buffer)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    GLint bytes = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    QVector<QVector4D> out(bytes / 16);
    if (bytes > 0)
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, bytes, out.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return out;
}

// Starts at -1, so a query that writes nothing stays apart from an empty buffer's 0.
GLint bufferSize(GLuint buffer)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    GLint bytes = -1;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return bytes;
}

// Red, green, blue at a window pixel of the back buffer.
QVector3D pixel(int x, int y)
{
    // glFinish makes sure the drawing is complete before the read.
    glFinish();
    unsigned char rgb[3] = {0, 0, 0};
    // With the default alignment of 4, a one-pixel RGB row is padded to 4 bytes and would overrun
    // the 3-byte array. Alignment 1 reads exactly 3.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return QVector3D(rgb[0], rgb[1], rgb[2]);
}

// One triangle in the upper-right quarter of the window (normalised device
// coordinates 0.2 .. 0.9), away from the centre.
Model quarterTriangle(float vertexW, const QVector4D& color)
{
    Model m;
    // The fourth vertex component is left as the caller's value so tests can check that it does
    // not act as a homogeneous w.
    m.vertices = {{0.2f, 0.2f, 0, vertexW}, {0.9f, 0.2f, 0, vertexW}, {0.2f, 0.9f, 0, vertexW}};
    m.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    m.colors = {color, color, color};
    return m;
}

// Six vertices and four faces: two small triangles near (0.1, 0.1, 0.1) and two near (-0.1, 0.1,
// 0.1), each drawn with both windings. Expanded per polygon this gives 4 polygons and 12 vertices.
const QByteArray fourPolygons = "mtllib t.mtl\nusemtl grey\n"
                                "v 0.1 0.1 0.1\nv 0.11 0.1 0.1\nv 0.1 0.11 0.1\n"
                                "v -0.1 0.1 0.1\nv -0.11 0.1 0.1\nv -0.1 0.11 0.1\n"
                                "f 1 2 3\nf 4 5 6\nf 1 3 2\nf 4 6 5\n";
// Kd 0.25 0.5 0.75 is the diffuse colour the tests expect as defaultColor, with w 0.
const QByteArray greyMtl = "newmtl grey\nKd 0.25 0.5 0.75\n";

} // namespace

TEST_F(SceneGl, EmptyMeshUploadsEmptyBuffersAndDrawsNothing)
{
    // A model that was never uploaded draws nothing and leaves the centre black.
    Model never;
    never.draw3DModel();
    EXPECT_EQ(pixel(32, 32), QVector3D(0, 0, 0));

    Model empty;
    // Uploading an empty mesh still creates the three buffer names, each with size 0, and drawing
    // them raises no GL error.
    empty.createVBO();
    EXPECT_NE(empty.vertexBuffer, 0u);
    EXPECT_NE(empty.normalBuffer, 0u);
    EXPECT_NE(empty.colorBuffer, 0u);
    EXPECT_EQ(bufferSize(empty.vertexBuffer), 0);
    EXPECT_EQ(bufferSize(empty.colorBuffer), 0);
    empty.draw3DModel();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(pixel(32, 32), QVector3D(0, 0, 0));
}

TEST_F(SceneGl, BuffersHoldFourFourThreeFloatRecords)
{
    Model m = quarterTriangle(7, {0.5f, 0.25f, 1.0f, 101});
    m.createVBO();
    // Each vertex takes 16 bytes (four floats) and each normal 12 (three floats), so three
    // vertices give 48 and 36 bytes.
    EXPECT_EQ(bufferSize(m.vertexBuffer), 3 * 16);
    EXPECT_EQ(bufferSize(m.normalBuffer), 3 * 12);
    EXPECT_EQ(bufferSize(m.colorBuffer), 3 * 16);
    EXPECT_EQ(readBuffer(m.colorBuffer), m.colors);
    EXPECT_EQ(readBuffer(m.vertexBuffer), m.vertices);
    // A second upload replaces the buffers.
    const GLuint old = m.colorBuffer;
    // The second upload holds the same data. The old name is either reused or no longer a buffer.
    m.createVBO();
    EXPECT_EQ(readBuffer(m.colorBuffer), m.colors);
    EXPECT_FALSE(glIsBuffer(old) && old != m.colorBuffer);
}

TEST_F(SceneGl, FourthComponentsNeverReachGl)
{
    // Sphere index 511 is no homogeneous w, and state codes 0 and 100 draw alike.
    struct Case { float vertexW; float code; };
    // Pairs of vertex w and colour code: a zero w, a large w and several state codes, each of
    // which must draw plain red.
    const Case cases[] = {{0, 0}, {511, 0}, {511, 100}, {3, 201}};
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        Model m = quarterTriangle(c.vertexW, {1, 0, 0, c.code});
        m.createVBO();
        m.draw3DModel();
        // Pixel (0.4, 0.4) in device coordinates lies inside the triangle.
        EXPECT_EQ(pixel(44, 44), QVector3D(255, 0, 0)) << c.vertexW << " " << c.code;
        EXPECT_EQ(pixel(32, 32), QVector3D(0, 0, 0)) << c.vertexW << " " << c.code;
    }
}

TEST_F(SceneGl, SetDefaultColorDropsAlpha)
{
    Model m;
    // The stored default colour keeps red, green and blue and sets w to 0, whatever alpha is
    // given.
    m.setDefaultColor({0.2f, 0.3f, 0.4f, 1});
    EXPECT_EQ(m.defaultColor, QVector4D(0.2f, 0.3f, 0.4f, 0));
}

TEST_F(SceneGl, ItokawaPairReadOnceEvenWhenDeliveredAgain)
{
    // Each of Itokawa's 49152 polygons has its own three vertices, so the colour buffer holds 3 *
    // 49152 records of 16 bytes.
    const QString obj = sharedData("shapes/itokawa_64q.obj");
    const QString mtl = sharedData("shapes/itokawa_64q.mtl");
    DrawTargetModel target(nullptr);
    g_widget->makeCurrent();
    // With only the material path set, nothing is read yet. The model path that follows triggers
    // the load.
    target.setTargetMTLFile(mtl);
    EXPECT_EQ(target.model.vertices.size(), 0);
    target.setTargetModelFile(obj);
    ASSERT_EQ(target.model.polygonNum, 49152);
    EXPECT_EQ(target.model.vertexNum, 3 * 49152);
    EXPECT_EQ(target.model.modelType, "OBJ");
    EXPECT_EQ(target.model.defaultColor, QVector4D(0.6f, 0.6f, 0.6f, 0));
    EXPECT_EQ(bufferSize(target.model.colorBuffer), 3 * 49152 * 16);
    EXPECT_TRUE(target.rawVertices.isEmpty());
    const QVector<QVector4D> first = target.model.vertices;

    // The loader sends the material path and then the model path again.
    target.setTargetMTLFile(mtl);
    target.setTargetModelFile(obj);
    EXPECT_EQ(target.model.polygonNum, 49152);
    EXPECT_EQ(target.model.materials.size(), 1);
    EXPECT_EQ(target.model.vertices, first);
    EXPECT_EQ(bufferSize(target.model.vertexBuffer), 3 * 49152 * 16);

    // A different pair adds its polygons after the first mesh; the first
    // pair delivered again keeps that order.
    QTemporaryDir dir;
    const QString smallMtl = writeFixture(dir, "small.mtl", greyMtl);
    const QString smallObj = writeFixture(dir, "small.obj", fourPolygons);
    // A new pair appends its 4 polygons after the mesh already held. The first mesh's vertices
    // stay in front, and the next vertex is the small file's first one, (0.1, 0.1, 0.1).
    target.setTargetMTLFile(smallMtl);
    target.setTargetModelFile(smallObj);
    EXPECT_EQ(target.model.polygonNum, 49152 + 4);
    // Delivering the first pair again after that adds nothing: still 49152 + 4 polygons.
    target.setTargetMTLFile(mtl);
    target.setTargetModelFile(obj);
    EXPECT_EQ(target.model.polygonNum, 49152 + 4);
    EXPECT_EQ(target.model.vertices.mid(0, 3 * 49152), first);
    EXPECT_EQ(target.model.vertices[3 * 49152].toVector3D(), QVector3D(0.1f, 0.1f, 0.1f));
}

TEST_F(SceneGl, PairingByBaseName)
{
    QTemporaryDir dir;
    const QString bodyMtl = writeFixture(dir, "body.mtl", greyMtl);
    const QString lowObj = writeFixture(dir, "body.low.obj", fourPolygons);
    const QString upperObj = writeFixture(dir, "Body.obj", fourPolygons);
    // A list of three paths means the model path goes first and the material second. Its entry 0
    // is unused.
    struct Case { const char* name; QStringList mtlThenModel; int polygons; };
    const Case cases[] = {
        {"body.low.obj pairs with body.mtl", {bodyMtl, lowObj}, 4},
        {"Body.obj does not pair with body.mtl", {bodyMtl, upperObj}, 0},
        {"model first, material second", {QString(), lowObj, bodyMtl}, 4},
        {"empty material path reads nothing", {QString(), lowObj}, 0},
    };
    for (const Case& c : cases) {
        DrawTargetModel target(nullptr);
        g_widget->makeCurrent();
        if (c.mtlThenModel.size() == 3) {
            target.setTargetModelFile(c.mtlThenModel[1]);
            target.setTargetMTLFile(c.mtlThenModel[2]);
        } else {
            target.setTargetMTLFile(c.mtlThenModel[0]);
            target.setTargetModelFile(c.mtlThenModel[1]);
        }
        // A mismatched, case-different or empty material path loads no polygons. Matching paths
        // load the 4 in either order.
        EXPECT_EQ(target.model.polygonNum, c.polygons) << c.name;
    }

    // An empty path replaces the one held.
    DrawTargetModel target(nullptr);
    g_widget->makeCurrent();
    target.setTargetMTLFile(bodyMtl);
    target.setTargetMTLFile(QString());
    EXPECT_TRUE(target.model.mtlFile.isEmpty());
}

TEST_F(SceneGl, SpacecraftModelKeepsCountsAndUsesAlphaOne)
{
    QTemporaryDir dir;
    const QString mtl = writeFixture(dir, "hayabusa.mtl", "newmtlX panel\nKd 0.2 0.4 0.6\n");
    const QString obj = writeFixture(dir, "hayabusa.obj",
                                     "mtllib hayabusa.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl panel\nf 1 2 3\n");
    DrawSpacecraftModel sc(nullptr);
    g_widget->makeCurrent();
    sc.setSCMTLFile(mtl);
    sc.setSCModelFile(obj);
    // The spacecraft loader fills vertices but leaves vertexNum, polygonNum and defaultColor at
    // zero. Its colours take alpha 1 and its vertices w 1.
    ASSERT_EQ(sc.model.vertices.size(), 3);
    EXPECT_EQ(sc.model.vertexNum, 0);
    EXPECT_EQ(sc.model.polygonNum, 0);
    EXPECT_EQ(sc.model.defaultColor, QVector4D(0, 0, 0, 0));
    EXPECT_EQ(sc.model.colors[0], QVector4D(0.2f, 0.4f, 0.6f, 1));
    EXPECT_EQ(sc.model.vertices[0].w(), 1.0f);
    // Reading the same model file again replaces the mesh instead of appending: still 3 vertices.
    sc.setSCModelFile(obj);
    EXPECT_EQ(sc.model.vertices.size(), 3);

    // An unknown suffix reads nothing and draws as an empty mesh.
    DrawSpacecraftModel other(nullptr);
    g_widget->makeCurrent();
    // The model file has a .txt suffix, which the loader does not read, so the mesh stays empty.
    const QString txt = writeFixture(dir, "probe.mtl", greyMtl);
    other.setSCMTLFile(txt);
    other.setSCModelFile(writeFixture(dir, "probe.txt", fourPolygons));
    EXPECT_TRUE(other.model.vertices.isEmpty());
    // Drawing that empty mesh must raise no GL error.
    other.draw3DSCModel();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SceneGl, ColourStatesThroughTheBuffer)
{
    QTemporaryDir dir;
    DrawTargetModel target(nullptr);
    g_widget->makeCurrent();
    target.setTargetMTLFile(writeFixture(dir, "t.mtl", greyMtl));
    target.setTargetModelFile(writeFixture(dir, "t.obj", fourPolygons));
    ASSERT_EQ(target.model.polygonNum, 4);
    const QVector4D def(0.25f, 0.5f, 0.75f, 0);
    ASSERT_EQ(target.model.defaultColor, def);

    // Codes as the passes leave them: lit, observed, pure shadow, observed then shadowed.
    const QVector4D green(0, 1, 0, 1), shadowedObs(0.1f, 0.1f, 0.1f, 101);
    // Codes sit in w: 0 for lit, 1 for observed, 100 for shadow only and 101 for observed then
    // shadowed. There are three vertices for each of the four polygons.
    QVector<QVector4D> state = {def, def, def, green, green, green,
                                {0.1f, 0.1f, 0.1f, 100}, {0.1f, 0.1f, 0.1f, 100}, {0.1f, 0.1f, 0.1f, 100},
                                shadowedObs, shadowedObs, shadowedObs};
    glBindBuffer(GL_ARRAY_BUFFER, target.model.colorBuffer);
    // Writes 12 records of 16 bytes, 192 bytes, straight into the colour buffer, the way the
    // drawing passes would leave it.
    glBufferSubData(GL_ARRAY_BUFFER, 0, state.size() * 16, state.constData());
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // recordShadow reads the buffer into two lists. In shadowColors, 101 turns into grey with code
    // 1. In shadowOffColors, code 100 goes back to the default colour and 101 keeps grey with code
    // 1.
    target.recordShadow();
    const QVector4D grey(0.1f, 0.1f, 0.1f, 100), greyObs(0.1f, 0.1f, 0.1f, 1);
    EXPECT_EQ(target.model.shadowColors,
              (QVector<QVector4D>{def, def, def, green, green, green, grey, grey, grey, greyObs, greyObs, greyObs}));
    EXPECT_EQ(target.model.shadowOffColors,
              (QVector<QVector4D>{def, def, def, green, green, green, def, def, def, greyObs, greyObs, greyObs}));
    EXPECT_EQ(readBuffer(target.model.colorBuffer), state); // decoding only reads

    // The two calls upload the shadow-off list and the shadow list respectively.
    target.overwriteShadowOffData();
    EXPECT_EQ(readBuffer(target.model.colorBuffer), target.model.shadowOffColors);
    target.restoreShadowData();
    EXPECT_EQ(readBuffer(target.model.colorBuffer), target.model.shadowColors);

    // "Record" rebuilds the lists in reset mode and uploads nothing.
    glBindBuffer(GL_ARRAY_BUFFER, target.model.colorBuffer);
    glBufferSubData(GL_ARRAY_BUFFER, 0, state.size() * 16, state.constData());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // In reset mode both lit and observed vertices record as the default colour, and both shadow
    // codes record as grey 100. resetMode is off afterwards and the buffer is untouched.
    target.initTargetPolygonColor("Record");
    EXPECT_FALSE(target.resetMode);
    EXPECT_EQ(target.model.shadowColors,
              (QVector<QVector4D>{def, def, def, def, def, def, grey, grey, grey, grey, grey, grey}));
    EXPECT_EQ(readBuffer(target.model.colorBuffer), state);

    // "ALLInit" uploads the colours read from the file.
    target.initTargetPolygonColor("ALLInit");
    EXPECT_EQ(readBuffer(target.model.colorBuffer), target.model.colors);

    // Marked polygons turn red and keep their codes; the first item and bad indices are ignored.
    target.visualizePolygon({"3", "3", "9", "10", "-3", "abc", "999999"});
    const QVector<QVector4D> marked = readBuffer(target.model.colorBuffer);
    for (int v = 0; v < 12; ++v) {
        const bool red = (v >= 3 && v < 6) || v >= 9;
        const QVector4D file = target.model.colors[v];
        EXPECT_EQ(marked[v], red ? QVector4D(1, 0, 0, file.w()) : file) << v;
    }

    // Lists decoded before a later read are decoded again before an upload,
    // so the buffer keeps one entry per vertex.
    target.recordShadow();
    target.setTargetMTLFile(writeFixture(dir, "u.mtl", greyMtl));
    target.setTargetModelFile(writeFixture(dir, "u.obj", fourPolygons));
    ASSERT_EQ(target.model.colors.size(), 24);
    target.restoreShadowData();
    EXPECT_EQ(bufferSize(target.model.colorBuffer), 24 * 16);
}

TEST_F(SceneGl, TextureFromImage)
{
    QTemporaryDir dir;
    // An 8 by 8 blue image is written to disk so that bindMapImage has a real file to load.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString path = dir.filePath("map.png");
    ASSERT_TRUE(image.save(path));

    DrawTargetModel target(nullptr);
    g_widget->makeCurrent();
    // A missing image leaves no texture bound, as 0.
    target.bindMapImage(dir.filePath("missing.png"));
    EXPECT_EQ(target.model.texture, 0u);
    target.bindMapImage(path);
    ASSERT_NE(target.model.texture, 0u);
    EXPECT_TRUE(glIsTexture(target.model.texture));
    GLint mode = 0;
    // Binding the map leaves object-linear texture coordinate generation set on S.
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_OBJECT_LINEAR);
    target.setTexture(0);
    EXPECT_EQ(target.model.texture, 0u);
}

class Catalogue : public SceneGl
{
protected:
    // Toolkit errors are set to return without printing, so a failed call does not stop the test
    // process. The pool is cleared first and then holds only the Hayabusa frame and instrument
    // kernels.
    static void SetUpTestSuite()
    {
        erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
        errprt_c("SET", 0, const_cast<SpiceChar*>("NONE"));
        kclear_c();
        furnsh_c(sharedData("hayabusa/fk/hayabusa_hp.tf").toUtf8().constData());
        furnsh_c(sharedData("hayabusa/ik/amica31.ti").toUtf8().constData());
        furnsh_c(sharedData("hayabusa/ik/nirs10.ti").toUtf8().constData());
        // NIRS's focal length is in the addendum.
        furnsh_c(sharedData("hayabusa/ik/nirsAddendum002.ti").toUtf8().constData());
    }
    // Clears the loaded kernels so that later suites start with an empty pool.
    static void TearDownTestSuite() { kclear_c(); }

    // glFrustum's matrix, column-major, worked out by hand.
    static void frustum(double l, double r, double b, double t, double n, double f, GLfloat out[16])
    {
        const double m[16] = {2 * n / (r - l), 0, 0, 0, 0, 2 * n / (t - b), 0, 0,
                              (r + l) / (r - l), (t + b) / (t - b), -(f + n) / (f - n), -1,
                              0, 0, -2 * f * n / (f - n), 0};
        for (int i = 0; i < 16; ++i)
            out[i] = GLfloat(m[i]);
    }
};

TEST_F(Catalogue, RealInstrumentKernels)
{
    spacecraftParam sc("HAYABUSA");
    ASSERT_EQ(sc.isInstRegistered("HAYABUSA_AMICA"), 0);
    sc.setInstParam("HAYABUSA_AMICA");
    sc.setInstParam("HAYABUSA_NIRS");
    ASSERT_EQ(sc.getRegisteredInstNum(), 2);
    EXPECT_EQ(sc.isInstRegistered("HAYABUSA_AMICA"), 1);
    EXPECT_EQ(sc.isInstRegistered("NO_SUCH_INSTRUMENT"), 1);

    // FOV angles worked out with numpy from the kernels' corners (z set to
    // the focal length, corners 0 to 2 made unit, the boresight's angles to
    // the two edge midpoints, each raised to the next 0.01 degree, doubled):
    // AMICA 2.9116 -> 2.92 -> 5.84, NIRS 1.8376 -> 1.84 -> 3.68.
    struct Expect { const char* name; int id; const char* color; double fov; };
    const Expect expects[] = {{"HAYABUSA_AMICA", -130102, "Red", 5.84}, {"HAYABUSA_NIRS", -130200, "Green", 3.68}};
    for (const Expect& e : expects) {
        // getParamSCInstID gives the index into instruments for the name.
        const instParam& p = sc.instruments[sc.getParamSCInstID(e.name)];
        EXPECT_EQ(p.instID, QString::number(e.id));
        EXPECT_EQ(sc.getFootprintColorName(e.name), QString(e.color));
        const QByteArray prefix = "INS" + QByteArray::number(e.id);
        SpiceDouble focal = 0, corners[4][3] = {};
        SpiceInt n = 0;
        SpiceBoolean found = 0;
        // The focal length and the four corners are read from the pool, and each corner's z is set
        // to the focal length. This is the form the class hands back.
        gdpool_c((prefix + "_FOCAL_LENGTH").constData(), 0, 1, &n, &focal, &found);
        ASSERT_TRUE(found) << e.name;
        gdpool_c((prefix + "_FOV_BOUNDARY_CORNERS").constData(), 0, 12, &n, &corners[0][0], &found);
        ASSERT_EQ(n, 12) << e.name;
        for (auto& c : corners)
            c[2] = focal;
        SpiceDouble held[4][3];
        // The focal length is expected back rounded to six significant digits.
        EXPECT_DOUBLE_EQ(sc.getForcalLengthAndBoundaryCorners(e.name, held), QString::number(focal, 'g', 6).toDouble());
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(held[i][j], corners[i][j]) << e.name;
        EXPECT_DOUBLE_EQ(sc.getFOVAngle(e.name), e.fov) << e.name;
        EXPECT_EQ(sc.getInstType(e.name), QString("FOV")) << e.name;
        GLfloat expected[16], got[16];
        // Near is the focal length and far is 1000. Left, right, bottom and top are taken from the
        // x of corners 1, 0, 3 and 2.
        frustum(corners[1][0], corners[0][0], corners[3][0], corners[2][0], focal, 1000, expected);
        p.getProjection(got);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got[i], expected[i], std::fabs(expected[i]) * 1e-5f + 1e-6f) << e.name << " " << i;
    }
    // AMICA's field is about 5.8 degrees across.
    EXPECT_NEAR(sc.getFOVAngle("HAYABUSA_AMICA"), 5.8, 0.2);
    // The registration leaves its frustum in GL_PROJECTION.
    GLint matrixMode = 0;
    // Registration leaves the matrix mode at GL_PROJECTION rather than restoring GL_MODELVIEW.
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_PROJECTION);
}

TEST_F(Catalogue, WorkedExampleAndPaletteWrap)
{
    const char names[][32] = {"QUILL_TEST_CAM"};
    const SpiceInt codes[] = {-999001};
    // Adds a name-to-code mapping for a made-up camera to the kernel pool, then its focal length,
    // corners and boresight under that code.
    pcpool_c("NAIF_BODY_NAME", 1, 32, names);
    pipool_c("NAIF_BODY_CODE", 1, codes);
    const SpiceDouble focal[] = {100};
    const SpiceDouble corners[] = {0.5, 0.5, 1, -0.5, 0.5, 1, -0.5, -0.5, 1, 0.5, -0.5, 1};
    const SpiceDouble bore[] = {0, 0, 1};
    pdpool_c("INS-999001_FOCAL_LENGTH", 1, focal);
    pdpool_c("INS-999001_FOV_BOUNDARY_CORNERS", 12, corners);
    pdpool_c("INS-999001_BORESIGHT", 3, bore);

    spacecraftParam sc("TESTCRAFT");
    ASSERT_EQ(sc.isInstRegistered("QUILL_TEST_CAM"), 0);
    sc.setInstParam("QUILL_TEST_CAM");
    ASSERT_EQ(sc.getRegisteredInstNum(), 1);
    // Edge midpoint (0.5, 0, 100) is atan(0.5 / 100) = 0.2865 degrees from the boresight. Raised
    // to 0.29 and doubled, this gives 0.58.
    EXPECT_EQ(sc.halfAngleA, 0.29);
    EXPECT_EQ(sc.halfAngleB, 0.29);
    EXPECT_EQ(sc.instruments[0].fovAngle, "0.58");
    EXPECT_EQ(sc.getInstType("QUILL_TEST_CAM"), "FOV");
    const GLfloat expected[16] = {200, 0, 0, 0, 0, -200, 0, 0, 0, 0, GLfloat(-11.0 / 9.0), -1,
                                  0, 0, GLfloat(-2000.0 / 9.0), 0};
    GLfloat got[16];
    sc.instruments[0].getProjection(got);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(got[i], expected[i]) << i;

    // Ten colours, then the palette starts again.
    for (int i = 1; i < 11; ++i)
        sc.setInstParam("QUILL_TEST_CAM");
    ASSERT_EQ(sc.getRegisteredInstNum(), 11);
    EXPECT_EQ(sc.instruments[9].getFootprintColorName(), "YellowGreen");
    EXPECT_EQ(sc.instruments[10].getFootprintColorName(), "Red");
    // By-name lookups find the last instrument of the name.
    EXPECT_EQ(sc.getParamSCInstID("QUILL_TEST_CAM"), 10);
    EXPECT_EQ(sc.getParamSCInstID("UNREGISTERED"), 0);
    // Only the last instrument of the name, index 10, is switched off. Index 0 keeps drawing its
    // footprint.
    sc.setIsDrawFootprint("QUILL_TEST_CAM", 0);
    EXPECT_EQ(sc.instruments[10].getIsDrawFootprint(), 0);
    EXPECT_EQ(sc.instruments[0].getIsDrawFootprint(), 1);

    // An instrument the kernels say nothing about gets defined values: no
    // field (type "Boresight"), an identity projection and no GL error.
    const char bare[][32] = {"QUILL_BARE_CAM"};
    const SpiceInt bareCode[] = {-999002};
    pcpool_c("NAIF_BODY_NAME", 1, 32, bare);
    pipool_c("NAIF_BODY_CODE", 1, bareCode);
    spacecraftParam other("TESTCRAFT");
    // Drains errors left by earlier calls so that the check after setInstParam counts only its
    // own.
    while (glGetError() != GL_NO_ERROR) {
    }
    other.setInstParam("QUILL_BARE_CAM");
    ASSERT_EQ(other.getRegisteredInstNum(), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(other.getInstType("QUILL_BARE_CAM"), "Boresight");
    SpiceDouble bareCorners[4][3];
    EXPECT_EQ(other.getForcalLengthAndBoundaryCorners("QUILL_BARE_CAM", bareCorners), 0.0);
    other.instruments[0].getProjection(got);
    // i % 5 == 0 picks indices 0, 5, 10 and 15, the diagonal of the column-major 4 by 4 identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(got[i], i % 5 == 0 ? 1.0f : 0.0f) << i;

    // A name the toolkit cannot translate is never registered.
    sc.setInstParam("NO_SUCH_INSTRUMENT");
    // The count stays 11 after the unknown name.
    EXPECT_EQ(sc.getRegisteredInstNum(), 11);
}

int main(int argc, char** argv)
{
    // QApplication must exist before the widget is created, and gtest removes its own flags from
    // argv.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ContextWidget widget;
    widget.show();
    // Tests need a current context, so the window must be shown and exposed first. Otherwise main
    // returns 1 without running any test.
    if (!QTest::qWaitForWindowExposed(&widget))
        return 1;
    g_widget = &widget;
    return RUN_ALL_TESTS();
}
