#ifndef MESHREADER_H
#define MESHREADER_H

#include "material.h"
#include "model.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QVector3D>
#include <QVector4D>

// Reading of the accepted OBJ / MTL / ASCII STL subset into a Model, with no
// GL involved. The target and the spacecraft read the same subset and differ
// only in the fourth components they give colours and in the material keyword.
enum class MeshFlavour { Target, Spacecraft };

// Per-file lists of an OBJ read, emptied after each read.
struct MeshRawLists
{
    QVector<QVector4D> rawVertices;
    QVector<QVector4D> rawColors;
    QVector<QVector3D> rawNormals;
    void clear();
};

// The text after the last "/" up to its first "." (all of it without ".").
QString meshBaseName(const QString& path);
// The text after the last "." of the file name, upper-cased ("" without ".").
QString meshSuffix(const QString& path);

// Appends the materials of an MTL file to `materials`, the last one whatever
// its name; `lastKd` gets the Kd of that last one. False when the file cannot
// be opened (nothing is appended then). Malformed lines are skipped and
// described in `problems`.
bool readMaterialFile(const QString& path, MeshFlavour flavour, QVector<Material>& materials,
                      QVector4D* lastKd = nullptr, QStringList* problems = nullptr);

// Appends the polygons of a model file of the given type ("OBJ", "STL"; any
// other reads nothing) to `model`'s vertices, normals and colours, using
// `model.materials` for "usemtl" and setting `model.hasColor`. `raw` is left
// empty. False when the file cannot be opened.
bool readModelFile(const QString& path, const QString& type, MeshFlavour flavour, Model& model,
                   MeshRawLists& raw, QStringList* problems = nullptr);

// One model file with its material file, as delivered to a model.
struct MeshPair
{
    QString mtl;
    QString model;
    QString type;
    bool operator==(const MeshPair& o) const { return mtl == o.mtl && model == o.model; }
};

// The pair a model's two file names make, once both are set and their base
// names agree; false while the pair is incomplete.
bool completedPair(const Model& model, MeshPair* pair);

// Empties a model's mesh and material lists, before it is rebuilt from its pairs.
void clearMesh(Model& model);

// Reads a material file (when mtl is not empty) and then its model file into
// model. A file that cannot be read is reported on standard output ("can not
// read mtl file" / "can not read model file") and in *error, and leaves the
// model as it was: the meshes read before stay usable.
bool readMeshPair(const QString& mtl, const QString& modelPath, const QString& type, MeshFlavour flavour,
                  Model& model, QVector4D* lastKd, QString* error);

#endif
