#include "imagecoverage.h"

#include "computeelements.h"
#include "fitsfile.h"
#include "kernelreads.h"
#include "spiceerrorprobe.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

QString toolkitReason()
{
    const QString message = QString::fromLatin1(SpiceErrorProbe::shortMessage());
    return message.isEmpty() ? QStringLiteral("the toolkit reported an error") : message;
}

// The offset of `w` (instrument frame, in front of the spacecraft) on the
// plane one unit along the unit boresight `b`, from the boresight's foot.
void onUnitPlane(const SpiceDouble w[3], const SpiceDouble b[3], SpiceDouble out[3])
{
    const SpiceDouble along = vdot_c(w, b);
    SpiceDouble scaled[3];
    vscl_c(1.0 / along, w, scaled);
    vsub_c(scaled, b, out);
}

// Crossing-number test; points on an edge may fall either way, which only
// matters for centroids exactly on the boundary of a polygonal view.
bool insidePolygon(const std::vector<SpiceDouble>& us, const std::vector<SpiceDouble>& vs, SpiceDouble u,
                   SpiceDouble v)
{
    bool inside = false;
    const size_t n = us.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        if ((vs[i] > v) != (vs[j] > v)) {
            const SpiceDouble crossU = us[j] + (v - vs[j]) * (us[i] - us[j]) / (vs[i] - vs[j]);
            if (u < crossU)
                inside = !inside;
        }
    }
    return inside;
}

} // namespace

// ---------------------------------------------------------------------------
// DskShape

DskShape::DskShape(const QString& path, Index index) : m_path(path)
{
    if (path.trimmed().isEmpty()) {
        m_error = QStringLiteral("no DSK file was given");
        return;
    }
    if (!QFileInfo(path).isFile()) {
        m_error = QStringLiteral("the DSK file %1 does not exist").arg(path);
        return;
    }
    SpiceErrorProbe probe;
    const QByteArray name = QFile::encodeName(path);
    const kernelreads::DskSegment dsk = kernelreads::openDsk(name.constData());
    m_handle = dsk.handle;
    m_descriptor = dsk.descriptor;
    if (!dsk.opened) {
        m_error = QStringLiteral("the DSK file %1 cannot be opened: %2").arg(path, toolkitReason());
        return;
    }
    m_open = true;
    if (!dsk.found) {
        m_error = QStringLiteral("the DSK file %1 holds no segment").arg(path);
        return;
    }
    const SpiceInt vertexCount = dsk.vertexCount;
    const SpiceInt plateCount = dsk.plateCount;
    if (!dsk.sized || vertexCount < 3 || plateCount < 1) {
        m_error = QStringLiteral("the first segment of the DSK file %1 holds no plates").arg(path);
        return;
    }

    std::vector<SpiceInt> plates(size_t(plateCount) * 3);
    std::vector<SpiceDouble> vertices(size_t(vertexCount) * 3);
    SpiceInt n = 0;
    dskp02_c(m_handle, &m_descriptor, 1, plateCount, &n, reinterpret_cast<SpiceInt(*)[3]>(plates.data()));
    SpiceInt nv = 0;
    dskv02_c(m_handle, &m_descriptor, 1, vertexCount, &nv, reinterpret_cast<SpiceDouble(*)[3]>(vertices.data()));
    if (probe.failed() || n != plateCount || nv != vertexCount) {
        m_error = QStringLiteral("the plates of the DSK file %1 cannot be read").arg(path);
        return;
    }

    m_normals.resize(size_t(plateCount));
    m_centroids.resize(size_t(plateCount));
    for (SpiceInt p = 1; p <= plateCount; ++p) {
        dskn02_c(m_handle, &m_descriptor, p, m_normals[size_t(p - 1)].v);
        SpiceDouble* c = m_centroids[size_t(p - 1)].v;
        c[0] = c[1] = c[2] = 0;
        for (int k = 0; k < 3; ++k) {
            const SpiceInt vertex = plates[size_t(p - 1) * 3 + size_t(k)];
            if (vertex < 1 || vertex > vertexCount) {
                m_error = QStringLiteral("plate %1 of the DSK file %2 names vertex %3, which does not exist")
                              .arg(p)
                              .arg(path)
                              .arg(vertex);
                m_normals.clear();
                m_centroids.clear();
                return;
            }
            for (int axis = 0; axis < 3; ++axis)
                c[axis] += vertices[size_t(vertex - 1) * 3 + size_t(axis)];
        }
        for (int axis = 0; axis < 3; ++axis)
            c[axis] /= 3.0;
    }
    if (probe.failed()) {
        m_error = QStringLiteral("the plate normals of the DSK file %1 cannot be read").arg(path);
        m_normals.clear();
        m_centroids.clear();
        return;
    }
    m_valid = true;
    if (index == Index::Finer)
        openFinerIndex(plates, vertices);
}

bool DskShape::useFinerIndex()
{
    if (!m_valid)
        return false;
    if (m_traceOpen)
        return true;
    SpiceErrorProbe probe;
    const SpiceInt plateCount = SpiceInt(m_normals.size());
    SpiceInt vertexCount = 0, ignored = 0;
    dskz02_c(m_handle, &m_descriptor, &vertexCount, &ignored);
    std::vector<SpiceInt> plates(size_t(plateCount) * 3);
    std::vector<SpiceDouble> vertices(size_t(std::max<SpiceInt>(vertexCount, 0)) * 3);
    SpiceInt n = 0, nv = 0;
    dskp02_c(m_handle, &m_descriptor, 1, plateCount, &n, reinterpret_cast<SpiceInt(*)[3]>(plates.data()));
    dskv02_c(m_handle, &m_descriptor, 1, vertexCount, &nv, reinterpret_cast<SpiceDouble(*)[3]>(vertices.data()));
    if (probe.failed() || n != plateCount || nv != vertexCount)
        return false;
    openFinerIndex(plates, vertices);
    return m_traceOpen;
}

// The intercept walks the segment's voxels and reads every plate listed in
// each voxel it passes from the file, one record at a time; that reading is
// most of its cost. Index files are often made with coarse voxels (the
// Itokawa model lists some seven plates in each of its 16.8 m voxels), so a
// copy of the same plates and vertices with voxels about one and a half plate
// sizes across, indexed and written by the toolkit, lets each ray read far
// fewer plates. Which plates a ray meets does not depend on the voxels they
// are listed in, only how many the toolkit must try. The copy lives in a
// private temporary directory for the life of the shape; if it cannot be made
// (no temporary space, a model beyond the index's limits) the file's own
// index serves and only the speed differs.
void DskShape::openFinerIndex(const std::vector<SpiceInt>& plates, const std::vector<SpiceDouble>& vertices)
{
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid())
        return;
    // Fine voxels one and a half average plate extents across, four to a
    // coarse voxel's edge: about the fastest measured on the Itokawa model.
    // The toolkit bounds the number of voxels, which a model of some hundred
    // thousand plates outgrows at this scale; coarser voxels then still
    // index it finer than many files do. Only the intercept reads the copy,
    // and it reads the plates, vertices and index alone, so the segment's
    // labels are arbitrary.
    QByteArray file;
    bool written = false;
    for (const SpiceDouble fineScale : {1.5, 3.0, 6.0}) {
        file = QFile::encodeName(dir->filePath(QStringLiteral("trace%1.bds").arg(fineScale)));
        const DskLayout layout{"J2000", 0, fineScale, 4, "coverage index"};
        written = writePlateDsk(file.constData(), SpiceInt(vertices.size() / 3),
                                reinterpret_cast<const SpiceDouble(*)[3]>(vertices.data()),
                                SpiceInt(plates.size() / 3), reinterpret_cast<const SpiceInt(*)[3]>(plates.data()),
                                layout);
        if (written)
            break;
    }
    if (!written)
        return;
    SpiceErrorProbe probe;
    const kernelreads::DskSegment dsk = kernelreads::openDsk(file.constData());
    m_traceHandle = dsk.handle;
    m_traceDescriptor = dsk.descriptor;
    m_traceOpen = dsk.opened;
    if (!dsk.sized) {
        // The copy was written, so nothing had failed before; clearing the
        // flag hides no one else's failure, and lets the close below run.
        reset_c();
        if (m_traceOpen)
            dascls_c(m_traceHandle);
        m_traceOpen = false;
        return;
    }
    m_traceDir = std::move(dir);
}

bool writePlateDsk(const char* path, SpiceInt nv, const SpiceDouble vertices[][3], SpiceInt np,
                   const SpiceInt plates[][3], const DskLayout& layout, QString* error)
{
    SpiceErrorProbe probe;
    if (probe.failed())
        return false; // an earlier failure is the caller's to see
    // Room in the voxel lists for a plate in some sixteen voxels, several
    // times what the scales used here give.
    const SpiceInt voxelPointers = std::max<SpiceInt>(200000, 8 * np);
    const SpiceInt voxelPlates = std::max<SpiceInt>(400000, 16 * np);
    const SpiceInt workSize = voxelPlates;
    // The fixed part of the integer index holds the coarse grid (at most
    // 100000 voxels) and seven sizes.
    const SpiceInt intSize = 100007 + voxelPointers + voxelPlates;
    std::vector<SpiceInt> work(static_cast<size_t>(workSize) * 2);
    std::vector<SpiceInt> indexInts(static_cast<size_t>(intSize));
    SpiceDouble indexDoubles[10] = {};
    dskmi2_c(nv, vertices, np, plates, layout.fineScale, layout.coarseScale, workSize, voxelPointers, voxelPlates,
             SPICEFALSE, intSize, reinterpret_cast<SpiceInt(*)[2]>(work.data()), indexDoubles, indexInts.data());
    const SpiceInt latitudinal = 1;
    SpiceDouble corpar[10] = {};
    SpiceDouble minRadius = 0, maxRadius = 0;
    dskrb2_c(nv, vertices, np, plates, latitudinal, corpar, &minRadius, &maxRadius);
    SpiceInt handle = 0;
    bool writing = false;
    if (!probe.failed()) {
        dskopn_c(path, layout.internalName, 0, &handle);
        writing = !probe.failed();
    }
    if (writing) {
        dskw02_c(handle, layout.body, layout.body, 2, layout.frame, latitudinal, corpar, -pi_c(), pi_c(), -halfpi_c(),
                 halfpi_c(), minRadius, maxRadius, -1e10, 1e10, nv, vertices, np, plates, indexDoubles,
                 indexInts.data());
        dskcls_c(handle, SPICETRUE);
        writing = probe.failed();
    }
    if (!probe.failed())
        return true;
    if (error)
        *error = QString::fromLatin1(SpiceErrorProbe::shortMessage());
    // Nothing had failed before, so clearing the flag hides no one else's
    // failure, and lets the close of a half-written file run.
    reset_c();
    if (writing)
        dascls_c(handle);
    return false;
}

DskShape::~DskShape()
{
    SpiceErrorProbe probe;
    if (m_traceOpen)
        dascls_c(m_traceHandle);
    if (m_open)
        dascls_c(m_handle);
}

bool DskShape::rayHitsSurface(const SpiceDouble vertex[3], const SpiceDouble direction[3]) const
{
    if (!m_valid)
        return false;
    SpiceInt plate = 0;
    SpiceDouble point[3];
    SpiceBoolean found = SPICEFALSE;
    if (m_traceOpen)
        dskx02_c(m_traceHandle, &m_traceDescriptor, vertex, direction, &plate, point, &found);
    else
        dskx02_c(m_handle, &m_descriptor, vertex, direction, &plate, point, &found);
    return found != SPICEFALSE;
}

// ---------------------------------------------------------------------------
// FieldOfView

FieldOfView FieldOfView::detector(const SpiceDouble spacecraft[3], const SpiceDouble instrumentToBody[3][3],
                                  const SpiceDouble boresight[3], const CameraConstants& camera)
{
    FieldOfView view;
    view.m_shape = Shape::Detector;
    for (int i = 0; i < 3; ++i)
        view.m_spacecraft[i] = spacecraft[i];
    xpose_c(instrumentToBody, view.m_bodyToInstrument);
    if (vnorm_c(boresight) <= 0 || camera.focal <= 0 || camera.pixelSize <= 0 || camera.samplesLines[0] < 1
        || camera.samplesLines[1] < 1)
        return view;
    vhat_c(boresight, view.m_boresight);
    view.m_camera = camera;
    view.m_valid = true;
    return view;
}

FieldOfView FieldOfView::boundary(const SpiceDouble spacecraft[3], const SpiceDouble instrumentToBody[3][3],
                                  const QString& shape, const SpiceDouble boresight[3], const SpiceDouble bounds[][3],
                                  int boundCount)
{
    FieldOfView view;
    for (int i = 0; i < 3; ++i)
        view.m_spacecraft[i] = spacecraft[i];
    xpose_c(instrumentToBody, view.m_bodyToInstrument);
    if (vnorm_c(boresight) <= 0)
        return view;
    vhat_c(boresight, view.m_boresight);
    const SpiceDouble* b = view.m_boresight;
    for (int i = 0; i < boundCount; ++i)
        if (vdot_c(bounds[i], b) <= 0)
            return view; // a view of a half-space or more is no camera of this system

    const QString kind = shape.trimmed().toUpper();
    if (kind == QLatin1String("CIRCLE")) {
        if (boundCount < 1)
            return view;
        view.m_shape = Shape::Circle;
        view.m_cosHalfAngle = std::cos(vsep_c(bounds[0], b));
        view.m_valid = true;
        return view;
    }
    if (kind == QLatin1String("ELLIPSE")) {
        if (boundCount < 2)
            return view;
        SpiceDouble major[3], minor[3];
        onUnitPlane(bounds[0], b, major);
        onUnitPlane(bounds[1], b, minor);
        view.m_semiMajor = vnorm_c(major);
        view.m_semiMinor = vnorm_c(minor);
        if (view.m_semiMajor <= 0 || view.m_semiMinor <= 0)
            return view;
        view.m_shape = Shape::Ellipse;
        vhat_c(major, view.m_axisU);
        vcrss_c(b, view.m_axisU, view.m_axisV);
        view.m_valid = true;
        return view;
    }
    if (kind == QLatin1String("POLYGON") || kind == QLatin1String("RECTANGLE")) {
        if (boundCount < 3)
            return view;
        SpiceDouble first[3];
        onUnitPlane(bounds[0], b, first);
        if (vnorm_c(first) <= 0)
            return view;
        view.m_shape = Shape::Polygon;
        vhat_c(first, view.m_axisU);
        vcrss_c(b, view.m_axisU, view.m_axisV);
        for (int i = 0; i < boundCount; ++i) {
            SpiceDouble q[3];
            onUnitPlane(bounds[i], b, q);
            view.m_polygonU.push_back(vdot_c(q, view.m_axisU));
            view.m_polygonV.push_back(vdot_c(q, view.m_axisV));
        }
        view.m_valid = true;
    }
    return view;
}

void FieldOfView::toInstrument(const SpiceDouble point[3], SpiceDouble out[3]) const
{
    SpiceDouble offset[3];
    vsub_c(point, m_spacecraft, offset);
    mxv_c(m_bodyToInstrument, offset, out);
}

bool FieldOfView::pixelOf(const SpiceDouble point[3], SpiceDouble* sample, SpiceDouble* line) const
{
    if (!m_valid || m_shape != Shape::Detector)
        return false;
    SpiceDouble w[3];
    toInstrument(point, w);
    const SpiceDouble along = vdot_c(w, m_boresight);
    if (along <= 0)
        return false;
    // Where the ray to the spacecraft cuts the focal plane, as an offset from
    // the spacecraft; its first two components are the detector coordinates.
    SpiceDouble onPlane[3];
    vscl_c(m_camera.focal / along, w, onPlane);
    *sample = onPlane[0] / m_camera.pixelSize + m_camera.center[0];
    *line = onPlane[1] / m_camera.pixelSize + m_camera.center[1];
    return true;
}

bool FieldOfView::contains(const SpiceDouble point[3]) const
{
    if (!m_valid)
        return false;
    if (m_shape == Shape::Detector) {
        SpiceDouble sample = 0, line = 0;
        if (!pixelOf(point, &sample, &line))
            return false;
        // Pixel centres at whole numbers: pixel k spans [k - 0.5, k + 0.5).
        return sample >= -0.5 && sample < m_camera.samplesLines[0] - 0.5 && line >= -0.5
               && line < m_camera.samplesLines[1] - 0.5;
    }
    SpiceDouble w[3];
    toInstrument(point, w);
    const SpiceDouble along = vdot_c(w, m_boresight);
    if (along <= 0)
        return false;
    if (m_shape == Shape::Circle)
        return along / vnorm_c(w) >= m_cosHalfAngle;
    SpiceDouble q[3];
    onUnitPlane(w, m_boresight, q);
    const SpiceDouble u = vdot_c(q, m_axisU);
    const SpiceDouble v = vdot_c(q, m_axisV);
    if (m_shape == Shape::Ellipse) {
        const SpiceDouble x = u / m_semiMajor;
        const SpiceDouble y = v / m_semiMinor;
        return x * x + y * y <= 1.0;
    }
    return insidePolygon(m_polygonU, m_polygonV, u, v);
}

// ---------------------------------------------------------------------------
// Coverage

bool seenPlatesIn(const DskShape& shape, const SpiceDouble spacecraft[3], const FieldOfView* view,
                  CoverageOrder order, int first, int last, QVector<int>* seen)
{
    if (!shape.isValid())
        return true;
    SpiceErrorProbe probe;
    const SpiceDouble rightAngle = halfpi_c();
    const int end = std::min(last, shape.plateCount());
    for (int p = std::max(first, 1); p <= end; ++p) {
        const SpiceDouble* centroid = shape.centroid(p);
        const SpiceDouble* normal = shape.normal(p);
        SpiceDouble towardSpacecraft[3];
        vsub_c(spacecraft, centroid, towardSpacecraft);
        // The facing test uses the spacecraft's vector from the target's
        // centre, not the direction from the plate.
        const auto facing = [&] { return vsep_c(normal, spacecraft) < rightAngle; };
        // A plate with the spacecraft behind its own plane hides itself. The
        // intercept alone would decide that case by rounding (the ray starts
        // on the plate), so the plane test settles it whatever the intercept says.
        const auto behindPlane = [&] { return vdot_c(towardSpacecraft, normal) <= 0; };
        if (order == CoverageOrder::FacingFirst) {
            if (!facing() || (view && !view->contains(centroid)) || behindPlane()
                || shape.rayHitsSurface(centroid, towardSpacecraft))
                continue;
        } else {
            // Every plate pays for its intercept, as when nothing is tested first.
            if (shape.rayHitsSurface(centroid, towardSpacecraft) || behindPlane() || !facing()
                || (view && !view->contains(centroid)))
                continue;
        }
        seen->append(p);
    }
    return !probe.failed();
}

QVector<int> seenPlates(const DskShape& shape, const SpiceDouble spacecraft[3], const FieldOfView* view,
                        CoverageOrder order)
{
    QVector<int> seen;
    if (!seenPlatesIn(shape, spacecraft, view, order, 1, shape.plateCount(), &seen))
        seen.clear();
    return seen;
}

bool naifIdOfBody(const QString& name, SpiceInt* id)
{
    const QByteArray text = name.trimmed().toLatin1();
    if (text.isEmpty())
        return false;
    SpiceErrorProbe probe;
    SpiceInt code = 0;
    SpiceBoolean found = SPICEFALSE;
    bodn2c_c(text.constData(), &code, &found);
    if (probe.failed() || !found)
        return false;
    *id = code;
    return true;
}

CoverageScan::CoverageScan(const DskShape& shape, const QString& utcText, const ObservationSetup& setup,
                           const QString& imagePath, CoverageOrder order)
    : m_shape(shape), m_imagePath(imagePath), m_order(order)
{
    if (!shape.isValid()) {
        fail(shape.errorText());
        return;
    }

    SpiceErrorProbe probe;
    SpiceInt spacecraftId = 0;
    if (!naifIdOfBody(setup.spacecraftName, &spacecraftId)) {
        fail(QStringLiteral("the spacecraft \"%1\" is not known to the loaded kernels").arg(setup.spacecraftName));
        return;
    }

    const QByteArray time = utcText.trimmed().toLatin1();
    if (time.isEmpty()) {
        fail(QStringLiteral("the image has no observation time"));
        return;
    }
    str2et_c(time.constData(), &m_result.et);
    if (probe.failed()) {
        fail(QStringLiteral("the time \"%1\" cannot be read (%2)").arg(utcText, toolkitReason()));
        return;
    }

    // The observer is the spacecraft's own id: the position of the target as
    // the spacecraft sees it, negated.
    const QByteArray target = setup.targetName.toLatin1();
    const QByteArray frame = setup.bodyFixedFrame.toLatin1();
    const QByteArray observer = QByteArray::number(spacecraftId);
    SpiceDouble targetFromSpacecraft[3];
    SpiceDouble lightTime = 0;
    spkpos_c(target.constData(), m_result.et, frame.constData(), "LT+S", observer.constData(), targetFromSpacecraft,
             &lightTime);
    if (probe.failed()) {
        fail(QStringLiteral("the loaded kernels give no position of %1 relative to %2 in %3 at %4 (%5)")
                 .arg(setup.spacecraftName, setup.targetName, setup.bodyFixedFrame, utcText, toolkitReason()));
        return;
    }
    vminus_c(targetFromSpacecraft, m_result.spacecraft);

    char fovShape[32] = {};
    char fovFrame[64] = {};
    SpiceDouble boresight[3];
    SpiceDouble bounds[16][3];
    SpiceInt boundCount = 0;
    getfov_c(setup.instrumentId, 16, sizeof fovShape, sizeof fovFrame, fovShape, fovFrame, boresight, &boundCount,
             bounds);
    if (probe.failed()) {
        fail(QStringLiteral("the loaded kernels hold no field of view of instrument %1 (%2)")
                 .arg(setup.instrumentId)
                 .arg(toolkitReason()));
        return;
    }

    // The instrument at the image's epoch, the body-fixed frame at the epoch
    // the light left the target, as for the position above.
    SpiceDouble instrumentToJ2000[3][3];
    SpiceDouble j2000ToBody[3][3];
    SpiceDouble instrumentToBody[3][3];
    pxform_c(fovFrame, "J2000", m_result.et, instrumentToJ2000);
    pxform_c("J2000", frame.constData(), m_result.et - lightTime, j2000ToBody);
    if (probe.failed()) {
        fail(QStringLiteral("the loaded kernels give no attitude of %1 at %2 (%3)")
                 .arg(QString::fromLatin1(fovFrame), utcText, toolkitReason()));
        return;
    }
    mxm_c(j2000ToBody, instrumentToJ2000, instrumentToBody);

    CameraConstants camera;
    const bool hasCamera = get_cam_info(setup.instrumentId, camera.center, camera.samplesLines, &camera.pixelSize,
                                        &camera.focal)
                           == 1;
    m_view = hasCamera && camera.pixelSize > 0
                 ? FieldOfView::detector(m_result.spacecraft, instrumentToBody, boresight, camera)
                 : FieldOfView::boundary(m_result.spacecraft, instrumentToBody, QString::fromLatin1(fovShape),
                                         boresight, bounds, boundCount);
    if (!m_view.isValid()) {
        fail(QStringLiteral("the field of view of instrument %1 cannot be used (shape \"%2\")")
                 .arg(setup.instrumentId)
                 .arg(QString::fromLatin1(fovShape)));
        return;
    }
    m_plateCount = shape.plateCount();
}

bool CoverageScan::fail(const QString& why)
{
    m_result.error = QStringLiteral("%1: %2").arg(m_imagePath, why);
    m_result.plates.clear();
    return false;
}

bool CoverageScan::scanSome(int plates)
{
    if (failed())
        return false;
    if (atEnd())
        return true;
    const int last = std::min(m_plateCount, m_next + std::max(plates, 1) - 1);
    // Held over the scan, so that the failure is still there to be named.
    SpiceErrorProbe probe;
    if (!seenPlatesIn(m_shape, m_result.spacecraft, &m_view, m_order, m_next, last, &m_result.plates)) {
        return fail(QStringLiteral("the surface intercepts failed (%1)").arg(toolkitReason()));
    }
    m_next = last + 1;
    return true;
}

ImageCoverage CoverageScan::result() const
{
    ImageCoverage result = m_result;
    result.ok = !failed() && atEnd();
    return result;
}

ImageCoverage computeImageCoverage(const DskShape& shape, const QString& utcText, const ObservationSetup& setup,
                                   const QString& imagePath, CoverageOrder order)
{
    CoverageScan scan(shape, utcText, setup, imagePath, order);
    while (!scan.atEnd())
        scan.scanSome(shape.plateCount());
    return scan.result();
}

bool dskCentre(const DskShape& shape, SpiceInt* centre)
{
    if (!shape.isValid())
        return false;
    SpiceErrorProbe probe;
    SpiceDSKDescr labels{};
    dskgd_c(shape.handle(), &shape.descriptor(), &labels);
    if (probe.failed())
        return false;
    *centre = labels.center;
    return true;
}

namespace {

// "ITOKAWA (2025143)", or the bare id when the toolkit knows no name.
QString bodyText(SpiceInt id)
{
    SpiceErrorProbe probe;
    char name[64] = {};
    SpiceBoolean found = SPICEFALSE;
    bodc2n_c(id, sizeof name, name, &found);
    if (probe.failed() || !found)
        return QStringLiteral("body %1").arg(id);
    return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(name)).arg(id);
}

} // namespace

bool shapeModelsTarget(const DskShape& shape, const QString& targetName, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!shape.isValid())
        return fail(shape.errorText());
    SpiceInt centre = 0;
    if (!dskCentre(shape, &centre))
        return fail(QStringLiteral("the DSK file %1 does not say which body it models").arg(shape.path()));
    if (targetName.trimmed().isEmpty())
        return fail(QStringLiteral("no target is known to check the DSK file %1 against: it models %2; "
                                   "read a data set of that target first")
                        .arg(shape.path(), bodyText(centre)));
    SpiceInt target = 0;
    if (!naifIdOfBody(targetName, &target))
        return fail(QStringLiteral("the target \"%1\" is not known to the loaded kernels; the DSK file %2 models %3")
                        .arg(targetName, shape.path(), bodyText(centre)));
    if (target != centre)
        return fail(QStringLiteral("the DSK file %1 models %2, not the target %3")
                        .arg(shape.path(), bodyText(centre), bodyText(target)));
    return true;
}

// ---------------------------------------------------------------------------
// Files

SpiceInt readInstrumentId(const QString& kernelPath)
{
    QFile file(kernelPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.contains(QLatin1String("NAIF_INSTRUMENT_ID")))
            continue;
        const QStringList fields = line.trimmed().split(QLatin1Char('='));
        if (fields.size() < 2)
            return 0;
        bool isNumber = false;
        const int id = fields.at(1).trimmed().toInt(&isNumber, 10);
        return isNumber ? id : 0;
    }
    return 0;
}

bool readImageUtc(const QString& path, QString* utc, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!isFitsPath(path))
        return fail(QStringLiteral("%1 is no FITS image (suffix fit, fits or fts)").arg(path));
    QString text;
    QString why;
    if (!readFitsUtc0(path, &text, &why))
        return fail(QStringLiteral("%1: no \"UTC_0\" can be read (%2)").arg(path, why));
    if (text.isEmpty())
        return fail(QStringLiteral("%1: the keyword \"UTC_0\" is empty").arg(path));
    *utc = text;
    return true;
}
