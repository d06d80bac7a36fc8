#ifndef DRAWSPACECRAFTMODEL_H
#define DRAWSPACECRAFTMODEL_H

#include "meshreader.h"
#include "model.h"

#include <QGLWidget>
#include <QString>
#include <QVector>
#include <QVector3D>
#include <QVector4D>

// The spacecraft's 3D model. Never shown: it only holds the mesh.
class DrawSpacecraftModel : public QGLWidget
{
    Q_OBJECT

public:
    explicit DrawSpacecraftModel(QWidget* parent = nullptr);
    ~DrawSpacecraftModel() override;

    // Store a path; once both base names agree the pair is read and uploaded.
    void setSCMTLFile(QString path);
    void setSCModelFile(QString path);
    void readSC3DModel();
    // The message of the last model or material file that could not be read
    // (empty when none); reading it clears it.
    QString takeReadError();
    void draw3DSCModel();

    Model model;
    QVector<QVector4D> rawVertices;
    QVector<QVector4D> rawColors;
    QVector<QVector3D> rawNormals;

private:
    void readPairIfComplete();
    bool readPair(const QString& mtl, const QString& modelPath, const QString& type);

    // Pairs read so far, in order; a pair delivered again rebuilds the mesh
    // from this list instead of adding a copy, so polygon k stays plate k + 1.
    QVector<MeshPair> m_readPairs;
    QString m_readError;
};

#endif
