#include "drawSpacecraftModel.h"

#include "meshreader.h"

#include <cstdio>
#include <cstdlib>

namespace {


} // namespace

DrawSpacecraftModel::DrawSpacecraftModel(QWidget* parent) : QGLWidget(parent) {}

DrawSpacecraftModel::~DrawSpacecraftModel()
{
    rawVertices.clear();
    rawColors.clear();
    rawNormals.clear();
}

void DrawSpacecraftModel::setSCMTLFile(QString path)
{
    model.mtlFile = path;
    readPairIfComplete();
}

void DrawSpacecraftModel::setSCModelFile(QString path)
{
    model.modelFile = path;
    model.modelType = meshSuffix(path);
    readPairIfComplete();
}

void DrawSpacecraftModel::readPairIfComplete()
{
    MeshPair pair;
    if (!completedPair(model, &pair))
        return;
    if (!m_readPairs.contains(pair)) {
        if (!readPair(pair.mtl, pair.model, pair.type)) {
            // Forget the pair, so a later file is not paired with the broken one.
            model.mtlFile.clear();
            model.modelFile.clear();
            return;
        }
        m_readPairs.append(pair);
        rawVertices.clear();
        rawNormals.clear();
        rawColors.clear();
    } else {
        // The same pair again replaces its earlier copy instead of stacking a
        // second mesh on it; the mesh is rebuilt from every pair in first-read order.
        clearMesh(model);
        for (const MeshPair& p : qAsConst(m_readPairs))
            readPair(p.mtl, p.model, p.type);
    }
    model.createVBO();
}

bool DrawSpacecraftModel::readPair(const QString& mtl, const QString& modelPath, const QString& type)
{
    return readMeshPair(mtl, modelPath, type, MeshFlavour::Spacecraft, model, nullptr, &m_readError);
}

void DrawSpacecraftModel::readSC3DModel()
{
    readPair(model.mtlFile, model.modelFile, model.modelType);
    rawVertices.clear();
    rawNormals.clear();
    rawColors.clear();
}

QString DrawSpacecraftModel::takeReadError()
{
    QString e;
    e.swap(m_readError);
    return e;
}

void DrawSpacecraftModel::draw3DSCModel() { model.draw3DModel(); }
