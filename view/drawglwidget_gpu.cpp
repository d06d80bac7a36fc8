// OpenCL set-up, the fixed sample pixels of the ray casts and the GPU passes.
#include "drawglwidget.h"

#include <QFile>
#include <QTextCodec>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Exit status when a kernel source is missing from the program: the build is
// broken and the footprints and shadows cannot work.
constexpr int missingSourceStatus = 1;
constexpr int buildFailureStatus = 1;

struct KernelSource
{
    const char* resource;
    const char* openFailure;
    const char* buildFailure;
};

} // namespace

// Registers the compiled-in kernel sources. The resource object sits in a
// static library, so something must refer to it for the linker to keep it.
static void registerKernelSources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(resource);
        return true;
    }();
    (void)registered;
}

void drawGLWidget::prepareFootprint()
{
    const int w = imageWidth;
    const int h = imageHeight;
    fovSamples.clear();
    // A walk round the border in four legs; y counts upwards from the bottom row.
    for (int c = 0; c <= w - 2; ++c)
        fovSamples.append(QVector4D(float(c), float(h + 1), 1.0f, 1.0f));
    for (int r = 0; r <= h - 2; ++r)
        fovSamples.append(QVector4D(float(w - 2), float(h - r), 1.0f, 1.0f));
    for (int c = w - 1; c >= 1; --c)
        fovSamples.append(QVector4D(float(c), 0.0f, 1.0f, 1.0f));
    for (int r = h - 1; r >= 1; --r)
        fovSamples.append(QVector4D(1.0f, float(h - r), 1.0f, 1.0f));

    boresightSamples.clear();
    for (int i = 238; i <= 241; ++i)
        for (int j = 238; j <= 241; ++j)
            boresightSamples.append(QVector4D(float(i), float(h - j), 2.0f, 1.0f));
}

int drawGLWidget::initCL()
{
    registerKernelSources();
    isCLReady = false;

    clPlatforms.clear();
    cl::Platform::get(&clPlatforms);
    if (clPlatforms.empty()) {
        std::printf("No platform\n\n");
        std::fflush(stdout);
        return 1;
    }

    // A GPU is preferred; without one the platform's other devices (a CPU
    // runtime) still give footprints and shadows.
    clDevices.clear();
    clPlatforms.front().getDevices(CL_DEVICE_TYPE_GPU, &clDevices);
    if (clDevices.empty())
        clPlatforms.front().getDevices(CL_DEVICE_TYPE_ALL, &clDevices);
    if (clDevices.empty()) {
        std::fprintf(stderr, "No device.\n");
        std::fflush(stderr);
        return 1;
    }

    const KernelSource sources[] = {
        {":/compRayDirection.cl", "Can't open file", " Error building: "},
        {":/parallelCollisionDetection.cl", "parallelCollisionDetection.cl can't open file",
         "parallelCollisionDetection.cl Error building: "},
        {":/AffineTranslate.cl", "affineTranslate.cl Can't open file", " affineTranslate.cl Error building: "},
        {":/compShadowing.cl", "compShadowing.cl Can't open file", " compShadowing.cl Error building: "},
    };
    cl::Context* contexts[] = {&rayContext, &collisionContext, &affineContext, &shadowContext};
    cl::Program* programs[] = {&rayProgram, &collisionProgram, &affineProgram, &shadowProgram};

    for (int k = 0; k < 4; ++k) {
        *contexts[k] = cl::Context(clDevices);

        QFile file(QString::fromLatin1(sources[k].resource));
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("%s\n", sources[k].openFailure);
            std::fflush(stdout);
            std::exit(missingSourceStatus);
        }
        const QByteArray text = localeCodec->toUnicode(file.readAll()).toLocal8Bit();
        // The program's length counts the terminating NUL.
        const std::string source(text.constData(), std::size_t(text.size()) + 1);
        *programs[k] = cl::Program(*contexts[k], cl::Program::Sources{source});

        if (programs[k]->build(clDevices) != CL_SUCCESS) {
            std::string log;
            programs[k]->getBuildInfo(clDevices.front(), CL_PROGRAM_BUILD_LOG, &log);
            std::printf("%s%s\n", sources[k].buildFailure, log.c_str());
            std::fflush(stdout);
            std::exit(buildFailureStatus);
        }
    }
    isCLReady = true;
    return 0;
}

QMatrix4x4 drawGLWidget::calculateMatrixInv(const float* m)
{
    // QMatrix4x4 takes its values row by row; m is column-major.
    const QMatrix4x4 matrix = QMatrix4x4(m).transposed();
    bool invertible = false;
    const QMatrix4x4 inverse = matrix.inverted(&invertible);
    return invertible ? inverse : QMatrix4x4();
}

// The passes below run on the programs built by initCL; they change nothing
// until the GPU passes are in place.
void drawGLWidget::calculateAffineTranslate() {}

void drawGLWidget::compBoundingSphere() {}

int drawGLWidget::MygluUnProject(QString /*type*/, const float* /*modelview*/, const float* /*projection*/,
                                 const int* /*viewport*/)
{
    return CL_INVALID_OPERATION;
}

unsigned char drawGLWidget::crossingDetection(QString /*type*/, QColor /*colour*/, unsigned char /*compSubPolygon*/)
{
    return 0;
}

void drawGLWidget::drawShadow() {}

void drawGLWidget::drawFootprintsOnTarget_slot() {}

int drawGLWidget::compSubSCPolygon()
{
    subPolygonId = -1;
    return subPolygonId;
}
