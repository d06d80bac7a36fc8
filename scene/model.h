#ifndef MODEL_H
#define MODEL_H

#include "material.h"

#include <qopengl.h>
#include <QString>
#include <QVector>
#include <QVector3D>
#include <QVector4D>

// One triangle mesh as a triangle soup: polygon k is vertices 3k..3k+2, with
// the colours and normals of the same indices. Positions and colours carry
// four components, but GL reads only three of each (16-byte stride): w of a
// target vertex is its sphere index, w of a target colour its state code.
class Model
{
public:
    Model();
    ~Model();
    // A copy takes the mesh but no buffer: the buffers stay with the model
    // that made them, which deletes them once.
    Model(const Model& other);
    Model& operator=(const Model& other);

    // Makes and fills the three buffers; needs the drawing context current.
    void createVBO();
    // Draws the mesh with the current GL state; needs the drawing context current.
    void draw3DModel();
    // Stores the colour with w 0.
    void setDefaultColor(QVector4D color);

    GLuint vertexBuffer = 0;
    GLuint normalBuffer = 0;
    GLuint colorBuffer = 0;
    QVector<Material> materials;
    int vertexNum = 0;
    int polygonNum = 0;
    QString mtlFile;
    QString modelFile;
    QString modelType;
    QVector<QVector4D> vertices;
    QVector<QVector4D> colors;
    QVector<QVector4D> shadowColors;
    QVector<QVector4D> shadowOffColors;
    QVector<QVector3D> normals;
    QVector4D defaultColor;
    bool hasColor = false;
    GLuint texture = 0;
};

#endif
