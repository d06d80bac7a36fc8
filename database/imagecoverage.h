#ifndef IMAGECOVERAGE_H
#define IMAGECOVERAGE_H

// Which plates of a DSK shape model an image shows: the GUI-free half of the
// observation database. Everything here runs on the GUI thread like every
// other toolkit call of the application; toolkit failures are caught through
// SpiceErrorProbe and come back as text.

#include "spicetoolkit.h"

#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <memory>
#include <vector>

// The first segment of a type-2 DSK, opened for reading, with every plate's
// unit outward normal and centroid read once, and (by default) a private copy
// of the segment with a finer spatial index for the intercepts. The files are
// closed and the copy removed when the object goes, so a run of many images
// reads the plates and makes the copy only once.
class DskShape
{
public:
    // Where the intercepts find their plates: a private copy of the segment
    // indexed with finer voxels (the default; the same plates are met, only
    // sooner), or the file's own index.
    enum class Index { Finer, AsFiled };

    // Opens the file and reads its first segment. On failure isValid() is
    // false, errorText() says why, and the shape has no plates.
    explicit DskShape(const QString& path, Index index = Index::Finer);
    ~DskShape();
    DskShape(const DskShape&) = delete;
    DskShape& operator=(const DskShape&) = delete;

    bool isValid() const { return m_valid; }
    const QString& errorText() const { return m_error; }
    const QString& path() const { return m_path; }

    SpiceInt handle() const { return m_handle; }
    const SpiceDLADescr& descriptor() const { return m_descriptor; }
    int plateCount() const { return int(m_normals.size()); }

    // Plate p is 1-based as in the DSK; each returns three components in the
    // segment's frame (km for the centroid).
    const SpiceDouble* normal(int plate) const { return m_normals[size_t(plate - 1)].v; }
    const SpiceDouble* centroid(int plate) const { return m_centroids[size_t(plate - 1)].v; }

    // True when the ray from `vertex` along `direction` meets the segment's
    // surface. The type-2 intercept only counts a plate met against its
    // outward normal, so a plate does not hide itself from a ray leaving it.
    bool rayHitsSurface(const SpiceDouble vertex[3], const SpiceDouble direction[3]) const;

    // Whether the intercepts run on the finer private copy; false when it was
    // not asked for or could not be made, and the file's own index serves.
    bool tracesOnFinerIndex() const { return m_traceOpen; }

    // Makes the finer private copy for a shape read with the file's own
    // index (what Index::Finer does at once), so that a caller can take the
    // reading and the indexing in two pieces. False when the shape is
    // invalid or the copy could not be made (the file's index then serves).
    bool useFinerIndex();

private:
    struct Vec3
    {
        SpiceDouble v[3];
    };
    void openFinerIndex(const std::vector<SpiceInt>& plates, const std::vector<SpiceDouble>& vertices);

    QString m_path;
    QString m_error;
    bool m_valid = false;
    bool m_open = false;
    SpiceInt m_handle = 0;
    SpiceDLADescr m_descriptor{};
    std::vector<Vec3> m_normals;
    std::vector<Vec3> m_centroids;
    std::unique_ptr<QTemporaryDir> m_traceDir;
    bool m_traceOpen = false;
    SpiceInt m_traceHandle = 0;
    SpiceDLADescr m_traceDescriptor{};
};

// How writePlateDsk labels and indexes a segment.
struct DskLayout
{
    const char* frame;      // the segment's reference frame
    SpiceInt body;          // its centre and surface id
    SpiceDouble fineScale;  // fine voxel edge in average plate extents
    SpiceInt coarseScale;   // fine voxels to a coarse voxel's edge
    const char* internalName;
};

// Writes `vertices` (km) and `plates` (1-based vertex triples, counter-
// clockwise seen from outside) as a one-segment type-2 DSK at `path`, which
// must not exist, with the spatial index the toolkit makes at the layout's
// scales. False when a toolkit call fails, its short message in `error`; the
// toolkit is then left without the failure flagged and a half-written file
// closed. Does nothing and returns false when a failure is flagged already.
bool writePlateDsk(const char* path, SpiceInt nv, const SpiceDouble vertices[][3], SpiceInt np,
                   const SpiceInt plates[][3], const DskLayout& layout, QString* error = nullptr);

// An instrument's camera constants (as get_cam_info reads them), in the units
// of the kernel pool; focal length and pixel size share one unit.
struct CameraConstants
{
    SpiceDouble center[2] = {0, 0};      // optical centre, pixels (0-based centres)
    SpiceDouble samplesLines[2] = {0, 0}; // detector size, pixels
    SpiceDouble pixelSize = 0;
    SpiceDouble focal = 0;
};

// Where an instrument looks at one epoch, expressed in the target's
// body-fixed frame, and whether a point of the surface lies in its image.
//
// A detector (camera constants known) shows a point when the point is in
// front of the spacecraft and its pixel coordinates, pixel centres at whole
// numbers, satisfy -0.5 <= sample < samples - 0.5 and the same for lines.
// Pixel coordinates come from the pinhole recipe: cut the ray from the point
// toward the spacecraft with the plane normal to the boresight at one focal
// length from the spacecraft, turn the offset into the instrument frame, and
// divide its first two components by the pixel size, adding the optical
// centre.
//
// Without camera constants the instrument's field-of-view boundary decides:
// a polygon (or rectangle) of boundary vectors, a circle (one vector on the
// cone) or an ellipse (one vector on the semi-major, one on the semi-minor
// axis); boundary points count as inside.
class FieldOfView
{
public:
    enum class Shape { Detector, Polygon, Circle, Ellipse };

    // `instrumentToBody` turns instrument-frame vectors into the body-fixed
    // frame; `spacecraft` is the spacecraft's position there (km).
    static FieldOfView detector(const SpiceDouble spacecraft[3], const SpiceDouble instrumentToBody[3][3],
                                const SpiceDouble boresight[3], const CameraConstants& camera);
    // `shape` as getfov_c gives it ("POLYGON", "RECTANGLE", "CIRCLE",
    // "ELLIPSE"); boresight and bounds in the instrument frame. An unknown
    // shape or too few bounds gives an invalid view (contains() always false).
    static FieldOfView boundary(const SpiceDouble spacecraft[3], const SpiceDouble instrumentToBody[3][3],
                                const QString& shape, const SpiceDouble boresight[3], const SpiceDouble bounds[][3],
                                int boundCount);

    bool isValid() const { return m_valid; }
    Shape shape() const { return m_shape; }

    // True when `point` (body-fixed, km) shows in the image.
    bool contains(const SpiceDouble point[3]) const;
    // Detector only: the pixel coordinates of `point`; false when the point
    // is not in front of the spacecraft or the view is no detector.
    bool pixelOf(const SpiceDouble point[3], SpiceDouble* sample, SpiceDouble* line) const;

private:
    // Instrument-frame direction from the spacecraft to a body-fixed point.
    void toInstrument(const SpiceDouble point[3], SpiceDouble out[3]) const;

    bool m_valid = false;
    Shape m_shape = Shape::Polygon;
    SpiceDouble m_spacecraft[3] = {0, 0, 0};
    SpiceDouble m_bodyToInstrument[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    SpiceDouble m_boresight[3] = {0, 0, 1}; // unit, instrument frame
    CameraConstants m_camera;
    // Boundary vectors projected onto the plane one unit along the boresight,
    // as offsets from the boresight in two in-plane axes.
    SpiceDouble m_axisU[3] = {1, 0, 0};
    SpiceDouble m_axisV[3] = {0, 1, 0};
    std::vector<SpiceDouble> m_polygonU, m_polygonV;
    SpiceDouble m_cosHalfAngle = 1;
    SpiceDouble m_semiMajor = 0, m_semiMinor = 0;
};

// Order of the two per-plate tests. Both give the same plates; testing the
// facing first skips the costly intercept for every plate turned away.
enum class CoverageOrder { FacingFirst, InterceptFirst };

// The plates (1-based, ascending) that face `spacecraft` (angle between the
// plate's normal and the spacecraft's position vector from the target's
// centre strictly below a right angle), are not hidden (the spacecraft lies
// in front of the plate's own plane and the ray from the plate's centroid
// toward the spacecraft meets no surface) and, when `view` is given, whose
// centroid shows in the image.
QVector<int> seenPlates(const DskShape& shape, const SpiceDouble spacecraft[3], const FieldOfView* view = nullptr,
                        CoverageOrder order = CoverageOrder::FacingFirst);

// What an image's coverage needs besides its time, from the loaded data set.
struct ObservationSetup
{
    QString targetName;     // the body the DSK models, e.g. "ITOKAWA"
    QString bodyFixedFrame; // the DSK's frame, e.g. "IAU_ITOKAWA"
    QString spacecraftName; // the observer; its own NAIF id is looked up by name
    SpiceInt instrumentId = 0;
};

struct ImageCoverage
{
    bool ok = false;
    QString error;       // names the image when !ok; nothing may be recorded then
    QVector<int> plates; // seen plates, 1-based, ascending
    SpiceDouble et = 0;
    SpiceDouble spacecraft[3] = {0, 0, 0}; // body-fixed, km, "LT+S" from the spacecraft
};

// The coverage of one image in pieces, so that a caller can keep its window
// answering between them: the constructor places the spacecraft and the
// instrument (quick), each scanSome() tests some more plates. The shape must
// outlive the scan. result() is the coverage once atEnd(), or the failure.
class CoverageScan
{
public:
    CoverageScan(const DskShape& shape, const QString& utcText, const ObservationSetup& setup,
                 const QString& imagePath, CoverageOrder order = CoverageOrder::FacingFirst);

    bool failed() const { return !m_result.error.isEmpty(); }
    // Tests the next `plates` plates (at least one); false once it failed.
    bool scanSome(int plates);
    bool atEnd() const { return failed() || m_next > m_plateCount; }
    int scanned() const { return m_next - 1; }
    int plateCount() const { return m_plateCount; }
    // The coverage: ok when every plate was tested without a failure.
    ImageCoverage result() const;

private:
    bool fail(const QString& why);

    const DskShape& m_shape;
    QString m_imagePath;
    CoverageOrder m_order;
    FieldOfView m_view;
    ImageCoverage m_result;
    int m_plateCount = 0;
    int m_next = 1;
};

// The plates of `first` to `last` (1-based, inclusive) that seenPlates()
// would give, appended to `seen`; false when the toolkit failed on the way.
bool seenPlatesIn(const DskShape& shape, const SpiceDouble spacecraft[3], const FieldOfView* view,
                  CoverageOrder order, int first, int last, QVector<int>* seen);

// The coverage of one image taken at `utcText` (its "UTC_0"): the spacecraft
// relative to the target in the body-fixed frame, corrected "LT+S" with the
// spacecraft's own id as observer, then the seen plates limited to the
// instrument's field of view at that epoch. An epoch the loaded kernels do
// not cover (no position, no attitude), an unknown spacecraft or instrument,
// or an invalid shape gives an error naming `imagePath`.
ImageCoverage computeImageCoverage(const DskShape& shape, const QString& utcText, const ObservationSetup& setup,
                                   const QString& imagePath, CoverageOrder order = CoverageOrder::FacingFirst);

// The NAIF id of a body name through the toolkit (bodn2c_c); false when the
// loaded kernels and the built-in table do not know the name.
bool naifIdOfBody(const QString& name, SpiceInt* id);

// The body a DSK shape models: the centre of its first segment. False when
// the shape is invalid or the segment's labels cannot be read.
bool dskCentre(const DskShape& shape, SpiceInt* centre);

// True when the shape could be read and models the body named `targetName`;
// otherwise false with a reason: the shape's own error, or one naming the
// DSK's body and the target (or saying that no target is known).
bool shapeModelsTarget(const DskShape& shape, const QString& targetName, QString* error = nullptr);

// The instrument id of an instrument kernel read as plain text: the first line
// holding "NAIF_INSTRUMENT_ID" decides, the integer after its "=" (white space
// allowed around it); 0 when the file cannot be read, has no such line, or the
// line holds no integer there.
SpiceInt readInstrumentId(const QString& kernelPath);

// Reads the primary header keyword "UTC_0" of a FITS image as text (without
// its quotes), reading the header only. False with a reason in `error` when
// the suffix is not a FITS one, the file cannot be read as FITS, or the
// keyword is missing or empty.
bool readImageUtc(const QString& path, QString* utc, QString* error = nullptr);

#endif
