#include "drawSpacecraftModel.h"

#include "meshreader.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fatalRead(const char* message)
{
    std::printf("%s\n", message);
    std::fflush(stdout);
    std::exit(2);
}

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
    if (model.mtlFile.isEmpty() || model.modelFile.isEmpty())
        return;
    if (meshBaseName(model.mtlFile) != meshBaseName(model.modelFile))
        return;

    bool seen = false;
    for (const ReadPair& p : qAsConst(m_readPairs)) {
        if (p.mtl == model.mtlFile && p.model == model.modelFile)
            seen = true;
    }
    if (!seen) {
        m_readPairs.append({model.mtlFile, model.modelFile, model.modelType});
        readSC3DModel();
    } else {
        // The same pair again replaces its earlier copy instead of stacking a
        // second mesh on it; the mesh is rebuilt from every pair in first-read order.
        model.vertices.clear();
        model.normals.clear();
        model.colors.clear();
        model.materials.clear();
        model.hasColor = false;
        for (const ReadPair& p : qAsConst(m_readPairs))
            readPair(p.mtl, p.model, p.type);
    }
    model.createVBO();
}

bool DrawSpacecraftModel::readPair(const QString& mtl, const QString& modelPath, const QString& type)
{
    if (!mtl.isEmpty() && !readMaterialFile(mtl, MeshFlavour::Spacecraft, model.materials))
        fatalRead("can not read mtl file");
    MeshRawLists raw;
    if (!readModelFile(modelPath, type, MeshFlavour::Spacecraft, model, raw))
        fatalRead("can not read model file");
    return true;
}

void DrawSpacecraftModel::readSC3DModel()
{
    readPair(model.mtlFile, model.modelFile, model.modelType);
    rawVertices.clear();
    rawNormals.clear();
    rawColors.clear();
}

void DrawSpacecraftModel::draw3DSCModel() { model.draw3DModel(); }
