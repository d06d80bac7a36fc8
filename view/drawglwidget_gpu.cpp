// OpenCL set-up, the fixed sample pixels of the ray casts and the GPU passes.
// The passes map the GL colour buffer directly.
#define GL_GLEXT_PROTOTYPES 1
#include "drawglwidget.h"

#include "kernels/hostkernels.h"

#include <QFile>
#include <QTextCodec>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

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
    // One context for the four programs, so buffers pass between the kernels
    // on the device; its in-order queue serves every pass.
    const cl::Context context(clDevices);
    cl::Program* programs[] = {&rayProgram, &collisionProgram, &affineProgram, &shadowProgram};

    for (int k = 0; k < 4; ++k) {
        QFile file(QString::fromLatin1(sources[k].resource));
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("%s\n", sources[k].openFailure);
            std::fflush(stdout);
            std::exit(missingSourceStatus);
        }
        const QByteArray text = localeCodec->toUnicode(file.readAll()).toLocal8Bit();
        // The program's length counts the terminating NUL.
        const std::string source(text.constData(), std::size_t(text.size()) + 1);
        *programs[k] = cl::Program(context, cl::Program::Sources{source});

        if (programs[k]->build(clDevices) != CL_SUCCESS) {
            std::string log;
            programs[k]->getBuildInfo(clDevices.front(), CL_PROGRAM_BUILD_LOG, &log);
            std::printf("%s%s\n", sources[k].buildFailure, log.c_str());
            std::fflush(stdout);
            std::exit(buildFailureStatus);
        }
    }
    rayContext = collisionContext = affineContext = shadowContext = context;
    rayQueue = cl::CommandQueue(context, clDevices.front());
    collisionQueue = affineQueue = shadowQueue = rayQueue;
    rayKernel = cl::Kernel(rayProgram, "compRayDirection");
    collisionKernel = cl::Kernel(collisionProgram, "collisionDetection");
    affineKernel = cl::Kernel(affineProgram, "AffineTranslate");
    shadowKernel = cl::Kernel(shadowProgram, "compShadowing");
    clBuffers = std::make_shared<ClPassBuffers>();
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

namespace {

// Every list element the kernels read is four floats.
constexpr std::size_t float4Bytes = 4 * sizeof(float);
// The kernels read exactly the root and the 512 level-3 spheres.
constexpr int sphereListSize = 513;
// Distance of the shadow pass's light, in body radii: far enough that its
// rays are parallel across the body to well under a tenth of a degree, near
// enough that single-precision ray tests from it still resolve the plates.
constexpr float lightDistanceInRadii = 1000.0f;

cl::Buffer hostBuffer(const cl::Context& context, cl_mem_flags access, std::size_t bytes, const void* data)
{
    return cl::Buffer(context, access | CL_MEM_COPY_HOST_PTR, bytes, const_cast<void*>(data));
}

// The kernel's arguments 0, 1, 2, ... are the buffers in this order.
void setBufferArgs(cl::Kernel& kernel, std::initializer_list<const cl::Buffer*> buffers)
{
    cl_uint index = 0;
    for (const cl::Buffer* buffer : buffers)
        kernel.setArg(index++, *buffer);
}

void unbindGLBuffers()
{
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Binds and maps the colour buffer for reading and writing; null (and the
// buffer unbound) when it is smaller than `minBytes` or cannot be mapped.
void* mapColorBuffer(GLuint buffer, std::size_t minBytes, GLint* size)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    *size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, size);
    void* mapped = nullptr;
    if (*size > 0 && std::size_t(*size) >= minBytes)
        mapped = glMapBuffer(GL_ARRAY_BUFFER, GL_READ_WRITE);
    if (!mapped)
        unbindGLBuffers();
    return mapped;
}

// The six frustum planes of clip = projection * modelview (both
// column-major), normals pointing inwards and of unit length: right, left,
// bottom, top, far, near.
std::array<QVector4D, 6> frustumPlanes(const float* projection, const float* modelview)
{
    const QMatrix4x4 clip = QMatrix4x4(projection).transposed() * QMatrix4x4(modelview).transposed();
    const QVector4D r1 = clip.row(0), r2 = clip.row(1), r3 = clip.row(2), r4 = clip.row(3);
    std::array<QVector4D, 6> planes = {r4 - r1, r4 + r1, r4 + r2, r4 - r2, r4 - r3, r4 + r3};
    for (QVector4D& plane : planes) {
        const float length = plane.toVector3D().length();
        if (length > 0.0f)
            plane /= length;
    }
    return planes;
}

} // namespace

// What the passes keep on the device. The target's vertices, the vertices as
// last turned and the target's plates grouped by sphere are made again only
// when the vertex list they came from changes (a model read); the colour
// list, sphere list and flags are rewritten in place each pass. `modelSource`
// and `turnedSource` share the lists the buffers were made from: any change
// to those lists detaches them, so a pointer comparison tells whether the
// device copy still holds.
struct drawGLWidget::ClPassBuffers
{
    QVector<QVector4D> modelSource;
    QVector<QVector4D> turnedSource;
    cl::Buffer modelVertices;
    cl::Buffer turnedVertices;
    cl::Buffer groupStart, clusters, clusterBounds, plates, nodes, nodeBounds;
    cl::Buffer matrix;
    cl::Buffer spheres;
    cl::Buffer colours;
    std::size_t colourBytes = 0;
    cl::Buffer observed;
    std::size_t observedBytes = 0;

    static bool holds(const QVector<QVector4D>& source, const QVector<QVector4D>& list)
    {
        return !source.isEmpty() && source.constData() == list.constData() && source.size() == list.size();
    }

    // Groups the plates of `list` (w = sphere index) and uploads the grouping.
    void group(const cl::Context& context, const QVector<QVector4D>& list)
    {
        static_assert(sizeof(QVector4D) == sizeof(hostkernels::Float4), "four floats per element");
        hostkernels::SphereGroups groups = hostkernels::groupBySphere(
            reinterpret_cast<const hostkernels::Float4*>(list.constData()), list.size());
        hostkernels::padForDevice(groups);
        groupStart = hostBuffer(context, CL_MEM_READ_ONLY, groups.start.size() * sizeof(int), groups.start.data());
        clusters = hostBuffer(context, CL_MEM_READ_ONLY, groups.cluster.size() * sizeof(hostkernels::PlateCluster),
                              groups.cluster.data());
        clusterBounds = hostBuffer(context, CL_MEM_READ_ONLY, groups.bound.size() * float4Bytes, groups.bound.data());
        plates = hostBuffer(context, CL_MEM_READ_ONLY, groups.plates.size() * sizeof(int), groups.plates.data());
        nodes = hostBuffer(context, CL_MEM_READ_ONLY, groups.node.size() * sizeof(hostkernels::ClusterNode),
                           groups.node.data());
        nodeBounds =
            hostBuffer(context, CL_MEM_READ_ONLY, groups.nodeBound.size() * float4Bytes, groups.nodeBound.data());
    }

    // The turned vertices the detection and shadow kernels read: the device
    // copy when `rotated` is what the last turn left, else `rotated` uploaded
    // and grouped itself.
    void useTurned(const cl::Context& context, const QVector<QVector4D>& rotated)
    {
        if (holds(turnedSource, rotated))
            return;
        const std::size_t bytes = std::size_t(rotated.size()) * float4Bytes;
        turnedVertices = hostBuffer(context, CL_MEM_READ_WRITE, bytes, rotated.constData());
        group(context, rotated);
        modelSource.clear();
        turnedSource = rotated;
    }

    // A buffer of at least `bytes`, made again only when it must grow.
    static void reserve(const cl::Context& context, cl::Buffer& buffer, std::size_t& size, std::size_t bytes)
    {
        if (size >= bytes && size > 0)
            return;
        size = std::max<std::size_t>(bytes, 1);
        buffer = cl::Buffer(context, CL_MEM_READ_WRITE, size);
    }

    void writeSpheres(const cl::Context& context, cl::CommandQueue& queue, const QVector<QVector4D>& list)
    {
        const std::size_t bytes = std::size_t(sphereListSize) * float4Bytes;
        if (spheres() == nullptr)
            spheres = cl::Buffer(context, CL_MEM_READ_ONLY, bytes);
        queue.enqueueWriteBuffer(spheres, CL_TRUE, 0, bytes, list.constData());
    }
};

// The passes need the programs, a target model and, where they touch the
// colour buffer, the view's GL context current (callers outside paintGL make
// it current). Without them a pass leaves everything as it was.

void drawGLWidget::calculateAffineTranslate()
{
    const Model& model = targetModel.model;
    const int vertexCount = model.vertexNum;
    if (!isCLReady || model.polygonNum <= 0 || vertexCount < 3 * model.polygonNum
        || model.vertices.size() < vertexCount)
        return;

    ClPassBuffers& device = *clBuffers;
    cl::CommandQueue& queue = affineQueue;
    const std::size_t bytes = std::size_t(vertexCount) * float4Bytes;
    if (!ClPassBuffers::holds(device.modelSource, model.vertices)) {
        device.modelVertices = hostBuffer(affineContext, CL_MEM_READ_ONLY, bytes, model.vertices.constData());
        device.group(affineContext, model.vertices);
        device.modelSource = model.vertices;
        device.turnedVertices = cl::Buffer(affineContext, CL_MEM_READ_WRITE, bytes);
        device.matrix = cl::Buffer(affineContext, CL_MEM_READ_ONLY, 16 * sizeof(float));
    }
    device.turnedSource.clear();

    rotatedVertices = QVector<QVector4D>(vertexCount, QVector4D(0, 0, 0, 0));
    queue.enqueueWriteBuffer(device.matrix, CL_TRUE, 0, 16 * sizeof(float), modelMatrix.constData());
    setBufferArgs(affineKernel, {&device.modelVertices, &device.matrix, &device.turnedVertices});
    queue.enqueueNDRangeKernel(affineKernel, cl::NullRange, cl::NDRange(std::size_t(model.polygonNum)),
                               cl::NullRange);
    queue.enqueueReadBuffer(device.turnedVertices, CL_TRUE, 0, bytes, rotatedVertices.data());
    queue.finish();
    // The turned vertices carry the model's sphere indices, so its grouping holds for them.
    device.turnedSource = rotatedVertices;
    unbindGLBuffers();
}

void drawGLWidget::compBoundingSphere()
{
    // The model matrix is a pure rotation: the centres turn and w (the
    // radius, or -1 for a sphere without polygons) stays.
    QVector<QVector4D>& spheres = targetModel.sphereVectors;
    spheres.clear();
    spheres.append(modelMatrix * targetModel.rootSphere.toVector4D());
    for (const boundingShpere& sphere : targetModel.nodeSpheres3)
        spheres.append(modelMatrix * sphere.toVector4D());
}

int drawGLWidget::MygluUnProject(QString type, const float* modelview, const float* projection, const int* viewport)
{
    if (!isCLReady)
        return CL_INVALID_CONTEXT;

    if (type == "FOV")
        currentSamples = fovSamples;
    else if (type == "Boresight")
        currentSamples = boresightSamples;
    else if (type == "SubPoint")
        currentSamples = QVector<QVector4D>{QVector4D(240, 240, 0, 0)};
    else
        currentSamples.clear();

    const int n = currentSamples.size();
    const int size[2] = {viewport[2], viewport[3]};
    if (n == 0 || size[0] <= 0 || size[1] <= 0) {
        rayStarts.clear();
        rayDirections.clear();
        return CL_INVALID_WORK_GROUP_SIZE;
    }

    // The inverse of projection * modelview, column-major as the kernel reads it.
    const QMatrix4x4 inverse = calculateMatrixInv(modelview) * calculateMatrixInv(projection);
    const float* m = inverse.constData();
    const std::size_t bytes = std::size_t(n) * float4Bytes;
    QVector<QVector4D> directions(n, QVector4D(0, 0, 0, 0));
    QVector<QVector4D> starts(n, QVector4D(0, 0, 0, 0));

    cl::Buffer sampleBuffer = hostBuffer(rayContext, CL_MEM_READ_ONLY, bytes, currentSamples.constData());
    cl::Buffer matrixBuffer = hostBuffer(rayContext, CL_MEM_READ_ONLY, 16 * sizeof(float), m);
    cl::Buffer sizeBuffer = hostBuffer(rayContext, CL_MEM_READ_ONLY, sizeof(size), size);
    cl::Buffer directionBuffer = hostBuffer(rayContext, CL_MEM_WRITE_ONLY, bytes, directions.constData());
    cl::Buffer startBuffer = hostBuffer(rayContext, CL_MEM_WRITE_ONLY, bytes, starts.constData());

    rayQueue.enqueueWriteBuffer(sampleBuffer, CL_TRUE, 0, bytes, currentSamples.constData());
    rayQueue.enqueueWriteBuffer(matrixBuffer, CL_TRUE, 0, 16 * sizeof(float), m);
    rayQueue.enqueueWriteBuffer(sizeBuffer, CL_TRUE, 0, sizeof(size), size);

    setBufferArgs(rayKernel, {&sampleBuffer, &matrixBuffer, &sizeBuffer, &directionBuffer, &startBuffer});
    const cl_int status =
        rayQueue.enqueueNDRangeKernel(rayKernel, cl::NullRange, cl::NDRange(std::size_t(n)), cl::NullRange);
    rayQueue.flush();
    rayQueue.finish();
    rayQueue.enqueueReadBuffer(directionBuffer, CL_TRUE, 0, bytes, directions.data());
    rayQueue.enqueueReadBuffer(startBuffer, CL_TRUE, 0, bytes, starts.data());
    rayDirections = directions;
    rayStarts = starts;
    return status;
}

unsigned char drawGLWidget::crossingDetection(QString type, QColor colour, unsigned char compSubPolygon)
{
    const Model& model = targetModel.model;
    const bool isFOVMode = type == "FOV";
    const int vertexCount = rotatedVertices.size();
    const int rayCount = rayStarts.size();
    if (!isCLReady || model.polygonNum <= 0 || model.colorBuffer == 0 || vertexCount < 3 * model.polygonNum
        || targetModel.sphereVectors.size() < sphereListSize || rayCount == 0 || rayDirections.size() != rayCount)
        return 0;

    GLint colourBytes = 0;
    void* colours = mapColorBuffer(model.colorBuffer, std::size_t(vertexCount) * float4Bytes, &colourBytes);
    if (!colours)
        return 0;

    const QVector4D passColour(0.0f, 1.0f, 0.0f, float(colour.alphaF()));
    const unsigned char fovFlag = isFOVMode ? 1 : 0;
    const std::array<QVector4D, 6> planes = frustumPlanes(footprintProjection, savedModelview);
    std::vector<unsigned char> observed(std::size_t(model.polygonNum), 0);
    const std::size_t rayBytes = std::size_t(rayCount) * float4Bytes;
    const std::size_t planeBytes = planes.size() * float4Bytes;
    const std::size_t colourSize = std::size_t(colourBytes);
    cl::Context& ctx = collisionContext;
    cl::CommandQueue& queue = collisionQueue;
    ClPassBuffers& device = *clBuffers;
    device.useTurned(ctx, rotatedVertices);
    device.writeSpheres(ctx, queue, targetModel.sphereVectors);
    ClPassBuffers::reserve(ctx, device.colours, device.colourBytes, colourSize);
    ClPassBuffers::reserve(ctx, device.observed, device.observedBytes, observed.size());
    queue.enqueueWriteBuffer(device.colours, CL_TRUE, 0, colourSize, colours);
    queue.enqueueWriteBuffer(device.observed, CL_TRUE, 0, observed.size(), observed.data());

    cl::Buffer countBuffer = hostBuffer(ctx, CL_MEM_READ_ONLY, sizeof(int), &vertexCount);
    cl::Buffer startBuffer = hostBuffer(ctx, CL_MEM_READ_ONLY, rayBytes, rayStarts.constData());
    cl::Buffer directionBuffer = hostBuffer(ctx, CL_MEM_READ_ONLY, rayBytes, rayDirections.constData());
    cl::Buffer passColourBuffer = hostBuffer(ctx, CL_MEM_READ_ONLY, float4Bytes, &passColour);
    cl::Buffer fovBuffer = hostBuffer(ctx, CL_MEM_READ_ONLY, 1, &fovFlag);
    cl::Buffer subPolygonFlagBuffer = hostBuffer(ctx, CL_MEM_READ_ONLY, 1, &compSubPolygon);
    cl::Buffer planeBuffer = hostBuffer(ctx, CL_MEM_READ_ONLY, planeBytes, planes.data());
    cl::Buffer subPolygonBuffer = hostBuffer(ctx, CL_MEM_READ_WRITE, sizeof(int), &subPolygonId);

    setBufferArgs(collisionKernel,
                  {&device.turnedVertices, &countBuffer, &startBuffer, &directionBuffer, &device.spheres,
                   &passColourBuffer, &fovBuffer, &subPolygonFlagBuffer, &planeBuffer, &device.colours,
                   &subPolygonBuffer, &device.observed, &device.groupStart, &device.clusters, &device.clusterBounds,
                   &device.plates});

    // FOV mode: one work item per polygon; ray mode: one per ray.
    const std::size_t items = isFOVMode ? std::size_t(model.polygonNum) : std::size_t(rayCount);
    queue.enqueueNDRangeKernel(collisionKernel, cl::NullRange, cl::NDRange(items), cl::NullRange);
    if (compSubPolygon)
        queue.enqueueReadBuffer(subPolygonBuffer, CL_TRUE, 0, sizeof(int), &subPolygonId);
    else
        queue.enqueueReadBuffer(device.colours, CL_TRUE, 0, colourSize, colours);
    queue.finish();

    glUnmapBuffer(GL_ARRAY_BUFFER);
    unbindGLBuffers();
    return 1;
}

void drawGLWidget::drawShadow()
{
    const Model& model = targetModel.model;
    const int vertexCount = model.vertexNum;
    if (!isCLReady || model.polygonNum <= 0 || model.colorBuffer == 0 || vertexCount < 3 * model.polygonNum
        || rotatedVertices.size() < vertexCount || targetModel.sphereVectors.size() < sphereListSize)
        return;

    // The Sun of the geometry this frame computed (the GL light still holds
    // the frame before's until the camera moves it), placed as a distant
    // source: the same direction at a fixed multiple of the body's size.
    QVector3D sun = isPosValid ? QVector3D(float(sunPos[0]), float(sunPos[1]), float(sunPos[2]))
                               : QVector3D(lightpos[0], lightpos[1], lightpos[2]);
    if (sun.isNull())
        return;
    float radius = 0.0f;
    for (int i = 0; i < vertexCount; ++i)
        radius = std::max(radius, rotatedVertices.at(i).toVector3D().length());
    if (radius <= 0.0f)
        return;
    const QVector4D light(sun.normalized() * (lightDistanceInRadii * radius), 0.0f);

    GLint colourBytes = 0;
    void* colours = mapColorBuffer(model.colorBuffer, std::size_t(vertexCount) * float4Bytes, &colourBytes);
    if (!colours)
        return;

    const std::size_t colourSize = std::size_t(colourBytes);
    cl::Context& ctx = shadowContext;
    cl::CommandQueue& queue = shadowQueue;
    ClPassBuffers& device = *clBuffers;
    device.useTurned(ctx, rotatedVertices);
    device.writeSpheres(ctx, queue, targetModel.sphereVectors);
    ClPassBuffers::reserve(ctx, device.colours, device.colourBytes, colourSize);
    queue.enqueueWriteBuffer(device.colours, CL_TRUE, 0, colourSize, colours);
    // The kernel reads the vertex count; the turned list may be longer than the model's.
    cl::Buffer countBuffer = hostBuffer(ctx, CL_MEM_READ_ONLY, sizeof(int), &vertexCount);
    cl::Buffer lightBuffer = hostBuffer(ctx, CL_MEM_READ_ONLY, float4Bytes, &light);

    setBufferArgs(shadowKernel, {&device.turnedVertices, &countBuffer, &device.spheres, &lightBuffer, &device.colours,
                                 &device.clusters, &device.plates, &device.nodes, &device.nodeBounds});
    // The device chooses the work-group size, so it can run work items side by side.
    queue.enqueueNDRangeKernel(shadowKernel, cl::NDRange(0), cl::NDRange(std::size_t(model.polygonNum)),
                               cl::NullRange);
    queue.enqueueReadBuffer(device.colours, CL_TRUE, 0, colourSize, colours);
    queue.finish();

    glUnmapBuffer(GL_ARRAY_BUFFER);
    unbindGLBuffers();
}

void drawGLWidget::drawFootprintsOnTarget_slot()
{
    // Inside paintGL (the automatic drawing) the context is already current.
    if (canRunPasses() && makeViewContextCurrent()) {
        calculateAffineTranslate();
        compBoundingSphere();
        rayStarts.clear();
        rayDirections.clear();

        int entry = -1;
        for (int i = spacecrafts.size() - 1; i >= 0 && entry < 0; --i)
            if (spacecrafts.at(i).scName == scName)
                entry = i;
        if (entry >= 0) {
            const QVector<instParam> instruments = spacecrafts.at(entry).instruments;
            for (const instParam& inst : instruments) {
                if (!inst.getIsDrawFootprint())
                    continue;
                inst.getProjection(footprintProjection);
                MygluUnProject(inst.getInstrumentType(), savedModelview, footprintProjection, savedViewport);
                crossingDetection("Boresight", inst.getFootprintColorCode(), 0);
            }
        }
    }
    if (!isAutoDrawFootprints)
        updateGL();
}

int drawGLWidget::compSubSCPolygon()
{
    subPolygonId = -1;
    if (!isCLReady || !makeViewContextCurrent())
        return subPolygonId;
    MygluUnProject("SubPoint", savedModelview, firstPaintProjection, savedViewport);
    crossingDetection("Boresight", QColor(0, 0, 0, 0), 1);
    return subPolygonId;
}
