#ifndef DRAWTARGETMODEL_H
#define DRAWTARGETMODEL_H

#include "meshreader.h"
#include "model.h"
#include "spacecraftparam.h"

#include <QGLWidget>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QVector3D>
#include <QVector4D>

// The target's shape model: its mesh, the fixed sphere tree with the sphere
// index of every polygon, and the colour-state lists. Never shown: it holds
// the mesh and turns the texture image into a GL texture.
class DrawTargetModel : public QGLWidget
{
    Q_OBJECT

public:
    explicit DrawTargetModel(QWidget* parent = nullptr);
    ~DrawTargetModel() override;

    // Store a path; once both base names agree the pair is read and uploaded.
    void setTargetMTLFile(QString path);
    void setTargetModelFile(QString path);
    void readShapeModel();
    // The message of the last model or material file that could not be read
    // (empty when none); reading it clears it.
    QString takeReadError();
    void drawTarget3DModel();
    void setTexture(GLuint name);
    void bindMapImage(QString path);

    // Sphere tree.
    void createBoundingSphere();
    QVector3D calcCenterOfGravity(QVector3D a, QVector3D b, QVector3D c);
    int sphereMemeber(QVector3D p);

    // Colour states of the colour buffer.
    void initTargetPolygonColor(QString mode);
    void recordShadow();
    void restoreShadowData();
    void overwriteShadowOffData();
    void visualizePolygon(QStringList list);

    Model model;
    QVector<QVector4D> rawVertices;
    QVector<QVector4D> rawColors;
    QVector<QVector3D> rawNormals;
    QVector<QVector4D> sphereVectors;
    boundingShpere rootSphere;
    QVector<boundingShpere> nodeSpheres1;
    QVector<boundingShpere> nodeSpheres2;
    QVector<boundingShpere> nodeSpheres3;
    bool resetMode = false;

private:
    void readPairIfComplete();
    bool readPair(const QString& mtl, const QString& modelPath, const QString& type);
    bool readShapeModelChecked();
    void uploadColorList(QVector<QVector4D>& list);

    // Pairs read so far, in order; a pair delivered again rebuilds the mesh
    // from this list instead of adding a copy, so polygon k stays plate k + 1.
    QVector<MeshPair> m_readPairs;
    QString m_readError;
};

#endif
