// The colour-state operations map the buffer (GL 1.5); the entry points come straight from libGL.
#define GL_GLEXT_PROTOTYPES 1
#include "drawTargetModel.h"

#include "meshreader.h"
#include "shadowlists.h"
#include "spheretree.h"

#include <QDebug>
#include <QImage>

#include <cstdio>
#include <cstdlib>

namespace {


// Entries the colour buffer holds, from its size in GL rather than from the
// host lists, so a mapped buffer is never read past its end.
int bufferedColorCount()
{
    GLint bytes = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    return bytes > 0 ? bytes / int(sizeof(QVector4D)) : 0;
}

} // namespace

DrawTargetModel::DrawTargetModel(QWidget* parent)
    : QGLWidget(QGLFormat(QGL::DoubleBuffer | QGL::DepthBuffer), parent)
{
}

DrawTargetModel::~DrawTargetModel()
{
    rawVertices.clear();
    rawColors.clear();
    rawNormals.clear();
}

void DrawTargetModel::setTargetMTLFile(QString path)
{
    model.mtlFile = path;
    readPairIfComplete();
}

void DrawTargetModel::setTargetModelFile(QString path)
{
    model.modelFile = path;
    model.modelType = meshSuffix(path);
    readPairIfComplete();
}

void DrawTargetModel::readPairIfComplete()
{
    MeshPair pair;
    if (!completedPair(model, &pair))
        return;
    if (!m_readPairs.contains(pair)) {
        if (!readShapeModelChecked())
            return;
        m_readPairs.append(pair);
    } else {
        // The same pair again (a data set chosen twice) replaces its earlier
        // copy: a second copy would push every polygon of later reads off the
        // DSK plate numbers the database relies on. The mesh is rebuilt from
        // every pair in first-read order, so the numbering is what it was.
        clearMesh(model);
        for (const MeshPair& p : qAsConst(m_readPairs))
            readPair(p.mtl, p.model, p.type);
        model.vertexNum = model.vertices.size();
        model.polygonNum = model.vertexNum / 3;
        createBoundingSphere();
        spheretree::assignMembers(nodeSpheres3, model.vertices);
    }
    model.createVBO();
}

bool DrawTargetModel::readPair(const QString& mtl, const QString& modelPath, const QString& type)
{
    QVector4D lastKd(0.0f, 0.0f, 0.0f, 0.0f);
    if (!readMeshPair(mtl, modelPath, type, MeshFlavour::Target, model, &lastKd, &m_readError))
        return false;
    model.setDefaultColor(lastKd);
    return true;
}

QString DrawTargetModel::takeReadError()
{
    QString e;
    e.swap(m_readError);
    return e;
}

void DrawTargetModel::readShapeModel() { readShapeModelChecked(); }

bool DrawTargetModel::readShapeModelChecked()
{
    if (!readPair(model.mtlFile, model.modelFile, model.modelType)) {
        // Forget the pair, so a later file is not paired with the broken one.
        model.mtlFile.clear();
        model.modelFile.clear();
        return false;
    }
    model.vertexNum = model.vertices.size();
    model.polygonNum = model.vertexNum / 3;
    // The grid is the same for every model; the membership pass covers every
    // polygon held, earlier reads included.
    createBoundingSphere();
    spheretree::assignMembers(nodeSpheres3, model.vertices);
    rawVertices.clear();
    rawNormals.clear();
    rawColors.clear();
    return true;
}

void DrawTargetModel::drawTarget3DModel() { model.draw3DModel(); }

void DrawTargetModel::setTexture(GLuint name) { model.texture = name; }

void DrawTargetModel::bindMapImage(QString path)
{
    const QImage image(path);
    if (image.isNull()) {
        qDebug() << "can not read texture image" << path;
        return;
    }
    const GLuint name = bindTexture(image, GL_TEXTURE_2D, GL_RGBA);
    glBindTexture(GL_TEXTURE_2D, name);
    model.texture = name;

    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

    // Generated coordinates are the vertex position (x, y, z, 1); the view's
    // texture matrix projects them along the boresight.
    const GLfloat planeS[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const GLfloat planeT[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    const GLfloat planeR[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    const GLfloat planeQ[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
    glTexGenfv(GL_R, GL_OBJECT_PLANE, planeR);
    glTexGenfv(GL_Q, GL_OBJECT_PLANE, planeQ);

    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void DrawTargetModel::createBoundingSphere()
{
    spheretree::build(rootSphere, nodeSpheres1, nodeSpheres2, nodeSpheres3);
}

QVector3D DrawTargetModel::calcCenterOfGravity(QVector3D a, QVector3D b, QVector3D c)
{
    return spheretree::centroid(a, b, c);
}

int DrawTargetModel::sphereMemeber(QVector3D p) { return spheretree::nearestMember(nodeSpheres3, p); }

void DrawTargetModel::initTargetPolygonColor(QString mode)
{
    resetMode = true;
    if (mode == QLatin1String("ALLInit")) {
        if (model.colorBuffer != 0) {
            glBindBuffer(GL_ARRAY_BUFFER, model.colorBuffer);
            glBufferData(GL_ARRAY_BUFFER, model.colors.size() * GLsizeiptr(sizeof(QVector4D)),
                         model.colors.constData(), GL_DYNAMIC_DRAW);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }
    } else {
        recordShadow();
    }
    resetMode = false;
}

void DrawTargetModel::recordShadow()
{
    model.shadowColors.clear();
    model.shadowOffColors.clear();
    if (model.colorBuffer == 0)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, model.colorBuffer);
    const int count = bufferedColorCount();
    const void* mapped = count > 0 ? glMapBuffer(GL_ARRAY_BUFFER, GL_READ_WRITE) : nullptr;
    if (mapped) {
        decodeShadowLists(static_cast<const QVector4D*>(mapped), count, model.defaultColor, resetMode,
                          model.shadowColors, model.shadowOffColors);
        glUnmapBuffer(GL_ARRAY_BUFFER);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void DrawTargetModel::uploadColorList(QVector<QVector4D>& list)
{
    if (model.colorBuffer == 0)
        return;
    // The buffer must keep one entry per vertex: lists decoded before a later
    // model read are decoded again from the present buffer first.
    if (list.size() != model.colors.size())
        recordShadow();
    glBindBuffer(GL_ARRAY_BUFFER, model.colorBuffer);
    glBufferData(GL_ARRAY_BUFFER, list.size() * GLsizeiptr(sizeof(QVector4D)), list.constData(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void DrawTargetModel::restoreShadowData() { uploadColorList(model.shadowColors); }

void DrawTargetModel::overwriteShadowOffData() { uploadColorList(model.shadowOffColors); }

void DrawTargetModel::visualizePolygon(QStringList list)
{
    if (model.colorBuffer == 0)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, model.colorBuffer);
    const int count = bufferedColorCount();
    void* mapped = count > 0 ? glMapBuffer(GL_ARRAY_BUFFER, GL_READ_WRITE) : nullptr;
    if (mapped) {
        QVector4D* colors = static_cast<QVector4D*>(mapped);
        for (int item = 1; item < list.size(); ++item) {
            bool ok = false;
            const int i = list.at(item).toInt(&ok);
            if (!ok || i < 0 || i > count - 3) {
                qDebug() << "polygon vertex index out of range:" << list.at(item);
                continue;
            }
            for (int v = i; v < i + 3; ++v) {
                colors[v].setX(1.0f);
                colors[v].setY(0.0f);
                colors[v].setZ(0.0f);
            }
        }
        glUnmapBuffer(GL_ARRAY_BUFFER);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
