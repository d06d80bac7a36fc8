// One full frame of the observation view (the epoch's geometry plus the
// drawing) in field-of-view and geometry mode, beside drawing the bare
// Itokawa mesh alone with the same matrices. The ratio frame / mesh is what
// the frame adds to the cost of the mesh: the toolkit calls, the cameras, the
// lines and marks, the read-out text.
//
// The OpenCL turn of the target's vertices that a still frame redoes while the
// sub-spacecraft polygon is wanted is switched off here; bench/clkernels
// measures the passes.
//
// Needs a display: xvfb-run -a -s "-screen 0 1280x1024x24" bench/frame/bench_frame
#include "drawglwidget.h"
#include "spicetoolkit.h"

#include "../../tests/support/hayabusadata.h"

#include <GL/gl.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr SpiceDouble amicaEpoch = 182502300.0;

drawGLWidget* theView = nullptr;

// The AMICA image's first slices are enough for the one epoch measured.
void loadKernels()
{
    char action[] = "IGNORE";
    erract_c("SET", 0, action);
    using namespace hayabusa;
    for (const char* k : join({baseKernels(), {amicaIk, nirsIk, amicaSpk0, amicaCk0}}))
        furnsh_c(dataPath(k).c_str());
}

void BM_Frame(benchmark::State& state, const char* mode)
{
    theView->viewMode_slot(mode);
    for (auto _ : state) {
        theView->updateGL();
        glFinish();
    }
}

void BM_BareMesh(benchmark::State& state, const char* mode)
{
    // The matrices a frame of this mode draws the target with.
    theView->viewMode_slot(mode);
    theView->makeCurrent();
    GLfloat projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    const bool fov = std::string(mode) == "fovMode";
    QMatrix4x4 placed;
    if (fov) {
        placed = QMatrix4x4(theView->savedModelview).transposed();
        placed.translate(float(theView->targetPos[0]), float(theView->targetPos[1]), float(theView->targetPos[2]));
    } else {
        placed.lookAt(QVector3D(0, 0, 10 + theView->geoZoom), QVector3D(0, 0, 0), QVector3D(0, 1, 0));
    }
    placed *= theView->modelMatrix;
    std::copy(placed.constData(), placed.constData() + 16, modelview);

    for (auto _ : state) {
        theView->makeCurrent();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelview);
        glEnable(GL_COLOR_MATERIAL);
        theView->targetModel.drawTarget3DModel();
        glDisable(GL_COLOR_MATERIAL);
        theView->swapBuffers();
        glFinish();
    }
}

BENCHMARK_CAPTURE(BM_Frame, fov, "fovMode")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareMesh, fov, "fovMode")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frame, geometry, "geometryMode")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareMesh, geometry, "geometryMode")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(500, 500);
    auto* view = new drawGLWidget(&window);
    view->setGeometry(0, 0, 480, 480);
    view->setFixedSize(480, 480);
    window.show();
    QApplication::processEvents();
    if (!view->isValid()) {
        std::fprintf(stderr, "No OpenGL context: run under a display (xvfb-run)\n");
        return 1;
    }
    theView = view;

    loadKernels();
    view->isComputeSubPolygon_slot(0);
    view->setSC_slot("HAYABUSA");
    view->setInst_slot("HAYABUSA_AMICA");
    view->setTarget_slot("ITOKAWA");
    view->setLoadTargetMTLFile_slot(QString::fromStdString(hayabusa::dataPath(hayabusa::itokawaMtl)));
    view->setLoadTargetModelFile_slot(QString::fromStdString(hayabusa::dataPath(hayabusa::itokawaObj)));
    if (view->targetModel.model.polygonNum == 0) {
        std::fprintf(stderr, "The Itokawa model could not be read\n");
        return 1;
    }
    view->setTime_slot(amicaEpoch, amicaEpoch + 600, 60);
    // Far enough out that the geometry frame shows the target and the spacecraft's lines.
    view->geoZoom = 40;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
