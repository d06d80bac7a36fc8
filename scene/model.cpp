// Buffer objects are GL 1.5; the entry points come straight from libGL.
#define GL_GLEXT_PROTOTYPES 1
#include "model.h"

#include <QOpenGLContext>

#include <cstdio>
#include <cstdlib>

namespace {

// Uploads `bytes` bytes and ends the process when GL kept a different size:
// a mesh that drew from a short buffer would read past it.
void uploadChecked(GLuint buffer, const void* data, qsizetype bytes, GLenum usage, const char* word)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage);
    GLint size = -1;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    if (static_cast<qsizetype>(size) != bytes) {
        std::printf("%s\n", word);
        std::fflush(stdout);
        std::exit(EXIT_FAILURE);
    }
}

} // namespace

Model::Model() = default;

Model::Model(const Model& other)
    : materials(other.materials), vertexNum(other.vertexNum), polygonNum(other.polygonNum),
      mtlFile(other.mtlFile), modelFile(other.modelFile), modelType(other.modelType), vertices(other.vertices),
      colors(other.colors), shadowColors(other.shadowColors), shadowOffColors(other.shadowOffColors),
      normals(other.normals), defaultColor(other.defaultColor), hasColor(other.hasColor), texture(other.texture)
{
}

Model& Model::operator=(const Model& other)
{
    if (this == &other)
        return *this;
    materials = other.materials;
    vertexNum = other.vertexNum;
    polygonNum = other.polygonNum;
    mtlFile = other.mtlFile;
    modelFile = other.modelFile;
    modelType = other.modelType;
    vertices = other.vertices;
    colors = other.colors;
    shadowColors = other.shadowColors;
    shadowOffColors = other.shadowOffColors;
    normals = other.normals;
    defaultColor = other.defaultColor;
    hasColor = other.hasColor;
    texture = other.texture;
    return *this;
}

Model::~Model()
{
    // Buffers belong to the context that made them; without a current
    // context there is nothing that could delete them.
    if (!QOpenGLContext::currentContext())
        return;
    const GLuint names[3] = {vertexBuffer, normalBuffer, colorBuffer};
    for (GLuint name : names) {
        if (name != 0)
            glDeleteBuffers(1, &name);
    }
}

void Model::createVBO()
{
    // A new read replaces the buffers; the old ones would otherwise stay
    // allocated in the context for good.
    const GLuint old[3] = {vertexBuffer, normalBuffer, colorBuffer};
    for (GLuint name : old) {
        if (name != 0)
            glDeleteBuffers(1, &name);
    }

    glGenBuffers(1, &vertexBuffer);
    glGenBuffers(1, &normalBuffer);
    glGenBuffers(1, &colorBuffer);

    uploadChecked(vertexBuffer, vertices.constData(), vertices.size() * qsizetype(4 * sizeof(float)),
                  GL_STATIC_DRAW, "vertices");
    uploadChecked(normalBuffer, normals.constData(), normals.size() * qsizetype(3 * sizeof(float)),
                  GL_STATIC_DRAW, "normal");
    uploadChecked(colorBuffer, colors.constData(), colors.size() * qsizetype(4 * sizeof(float)),
                  GL_DYNAMIC_DRAW, "color");
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Model::draw3DModel()
{
    // Positions and colours are read as three floats out of four: w carries
    // the sphere index and the state code, which must never reach GL.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glVertexPointer(3, GL_FLOAT, 16, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, normalBuffer);
    glNormalPointer(GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, colorBuffer);
    glColorPointer(3, GL_FLOAT, 16, nullptr);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);

    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    glEnable(GL_TEXTURE_GEN_Q);

    // Without buffers the array pointers would be client addresses near 0.
    if (vertexBuffer != 0 && normalBuffer != 0 && colorBuffer != 0)
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));

    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);

    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Model::setDefaultColor(QVector4D color)
{
    color.setW(0.0f);
    defaultColor = color;
}
