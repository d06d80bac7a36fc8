/*
 * Computes scene geometry from the loaded SPICE kernels: body positions relative to the target,
 * instrument attitude and field of view, illumination angles where the boresight meets the target,
 * and the target's rotation as a GL matrix. Every operation runs its toolkit calls under a
 * SpiceErrorProbe, sets m_lastValid, and copies results out only after success. computeAttitude
 * stores fovFrame and fovBoresight, and computeIllum casts its ray from them, so computeIllum uses
 * the instrument of the last successful attitude call. rotationToAngles and anglesToRotation
 * convert between rotations and roll, pitch and yaw with one Euler order and one roll folding.
 */
#include "computeelements.h"

#include "spiceerrorprobe.h"

#include <cmath>
#include <cstring>

namespace {

// The scene's frame, whatever frame name the caller holds.
constexpr const char* viewFrame = "HAYABUSA_HP";
// Degrees per radian (180/pi); quarterTurn is pi/2 radians.
constexpr SpiceDouble degPerRad = 57.29577951308232;
constexpr SpiceDouble quarterTurn = 1.5707963267948966;

// A half turn about z: (x, y, z) becomes (-x, -y, z), the scene convention.
void negateXY(SpiceDouble* v)
{
    v[0] = -v[0];
    v[1] = -v[1];
}

void copyVector(const SpiceDouble* from, SpiceDouble* to) { std::memcpy(to, from, 3 * sizeof(SpiceDouble)); }

void roundVector(SpiceDouble* v, int digits)
{
    for (int i = 0; i < 3; ++i)
        v[i] = computeElements::roundTo(v[i], digits);
}

// Screen "up" is the instrument's up vector turned a quarter turn in the x-y
// plane, to match the half turn the scene is drawn in.
void quarterTurnXY(SpiceDouble* v)
{
    // With cos near 0 and sin 1, (x, y) becomes about (y, -x); for example (1, 0) becomes (0, -1),
    // apart from terms near 1e-16 that the later rounding to 5 digits removes.
    const SpiceDouble x = v[0], y = v[1];
    v[0] = x * std::cos(quarterTurn) + y * std::sin(quarterTurn);
    v[1] = -x * std::sin(quarterTurn) + y * std::cos(quarterTurn);
}

// Pool variable name INS<id><suffix>; for example, id -5 with "_UPVECTOR" gives "INS-5_UPVECTOR".
QByteArray insVariable(int instId, const char* suffix)
{
    return "INS" + QByteArray::number(instId) + suffix;
}

// The instrument-frame up vector. Instruments whose kernel names none (NIRS)
// get the frame's -y made perpendicular to the boresight, the convention the
// AMICA kernel spells out.
void instrumentUp(int instId, const SpiceDouble boresight[3], SpiceDouble up[3])
{
    SpiceInt n = 0;
    SpiceBoolean found = SPICEFALSE;
    // Only a three-value variable is used as is; anything else falls through, and the fallback
    // below overwrites whatever gdpool_c wrote.
    gdpool_c(insVariable(instId, "_UPVECTOR").constData(), 0, 3, &n, up, &found);
    if (found && n == 3)
        return;
    const SpiceDouble bnorm = std::sqrt(boresight[0] * boresight[0] + boresight[1] * boresight[1] +
                                        boresight[2] * boresight[2]);
    SpiceDouble cand[3] = {0.0, -1.0, 0.0};
    // When the boresight lies within about 8 degrees of the y axis (|y|/|b| > 0.99), -y is nearly
    // parallel to it, so +x is the candidate instead.
    if (bnorm > 0.0 && std::fabs(boresight[1]) / bnorm > 0.99) {
        cand[0] = 1.0;
        cand[1] = 0.0;
    }
    if (bnorm > 0.0) {
        // Removes the candidate's part along the boresight. Example: boresight (0,1,1), |y|/|b| =
        // 0.707, along = -1/2, cand = (0,-0.5,0.5), normalised to (0,-0.707,0.707).
        const SpiceDouble along = (cand[0] * boresight[0] + cand[1] * boresight[1] + cand[2] * boresight[2]) /
                                  (bnorm * bnorm);
        for (int i = 0; i < 3; ++i)
            cand[i] -= along * boresight[i];
    }
    const SpiceDouble len = std::sqrt(cand[0] * cand[0] + cand[1] * cand[1] + cand[2] * cand[2]);
    for (int i = 0; i < 3; ++i)
        up[i] = len > 0.0 ? cand[i] / len : cand[i];
}

} // namespace

// Gives the public FOV and rotation fields defined values before any operation fills them;
// m_lastValid starts false.
computeElements::computeElements()
{
    std::memset(fovFrame, 0, sizeof fovFrame);
    std::memset(fovBoresight, 0, sizeof fovBoresight);
    fovBoundsCount = 0;
    std::memset(fovBounds, 0, sizeof fovBounds);
    std::memset(rotation, 0, sizeof rotation);
}

SpiceDouble computeElements::roundTo(SpiceDouble v, int digits)
{
    // Examples: 12.3456 with 3 digits gives 12346 / 1000, about 12.346; -2.5 with 0 digits gives
    // -3.
    const SpiceDouble scale = std::pow(10.0, digits);
    return std::round(v * scale) / scale;
}

// Examples: 30 gives 150, -30 gives -150, 0 gives 180; applied twice it returns x (150 gives 30
// again).
SpiceDouble computeElements::foldRoll(SpiceDouble x) { return x >= 0.0 ? 180.0 - x : -(180.0 + x); }

void computeElements::rotationToAngles(const SpiceDouble r[3][3], SpiceDouble* roll, SpiceDouble* pitch,
                                       SpiceDouble* yaw)
{
    SpiceDouble a3 = 0, a2 = 0, a1 = 0;
    // m2eul_c factors r as rotations about x (a3), y (a2) and z (a1). The angles are negated and
    // turned to degrees, roll is folded and yaw shifted by -90; anglesToRotation undoes each step.
    m2eul_c(r, 1, 2, 3, &a3, &a2, &a1);
    *roll = foldRoll(-degPerRad * a3);
    *pitch = -degPerRad * a2;
    *yaw = -degPerRad * a1 - 90.0;
}

void computeElements::anglesToRotation(SpiceDouble roll, SpiceDouble pitch, SpiceDouble yaw, SpiceDouble r[3][3])
{
    const SpiceDouble x = foldRoll(roll);
    const SpiceDouble rad = rpd_c();
    // Inverse of rotationToAngles: yaw 0 becomes a z angle of -90 degrees, and roll 30 an x angle
    // of -150 degrees.
    eul2m_c(-x * rad, -pitch * rad, -(yaw + 90.0) * rad, 1, 2, 3, r);
}

// Each operation below works on locals and writes its outputs (arguments and
// the FOV and rotation fields) only once every toolkit call has worked: the
// toolkit leaves unreliable values behind a failed call, and a caller's arrays
// may hold the last good epoch's geometry, which must survive a failure.
void computeElements::computePos(QString sc, QString target, SpiceDouble et, SpiceDouble* sun, SpiceDouble* earth,
                                 SpiceDouble* scPos, SpiceDouble* targetPos)
{
    SpiceErrorProbe probe;
    const QByteArray scName = sc.toLocal8Bit();
    const QByteArray targetName = target.toLocal8Bit();
    SpiceDouble lt = 0;
    SpiceDouble t[3] = {}, s[3] = {}, su[3] = {}, e[3] = {};
    // Geometric positions (no light-time correction), each relative to the target in the view
    // frame, so the target's own position comes out zero.
    spkpos_c(targetName.constData(), et, viewFrame, "NONE", targetName.constData(), t, &lt);
    spkpos_c(scName.constData(), et, viewFrame, "NONE", targetName.constData(), s, &lt);
    spkpos_c("SUN", et, viewFrame, "NONE", targetName.constData(), su, &lt);
    spkpos_c("EARTH", et, viewFrame, "NONE", targetName.constData(), e, &lt);
    m_lastValid = !probe.failed();
    if (!m_lastValid)
        return;

    // Sun y and Earth x and y are rounded to whole km; spacecraft and target positions are rounded
    // to 3 decimals.
    su[1] = roundTo(su[1], 0);
    e[0] = roundTo(e[0], 0);
    e[1] = roundTo(e[1], 0);
    negateXY(su);
    negateXY(e);
    negateXY(s);
    roundVector(s, 3);
    roundVector(t, 3);
    copyVector(su, sun);
    copyVector(e, earth);
    copyVector(s, scPos);
    copyVector(t, targetPos);
}

void computeElements::computeAttitude(int instId, QString frame, SpiceDouble et, SpiceDouble* boresight,
                                      SpiceDouble* up, SpiceDouble* roll, SpiceDouble* pitch, SpiceDouble* yaw)
{
    SpiceErrorProbe probe;
    char shape[100] = {};
    // Sized like fovFrame, so the commit's memcpy fills exactly that field.
    char instFrame[sizeof fovFrame] = {};
    SpiceDouble instBoresight[3] = {};
    SpiceInt boundsCount = 0;
    SpiceDouble instBounds[5][3] = {};
    // At most 5 boundary vectors are read, matching fovBounds.
    getfov_c(instId, 5, sizeof shape, sizeof instFrame, shape, instFrame, instBoresight, &boundsCount, instBounds);
    SpiceDouble instUp[3] = {};
    instrumentUp(instId, instBoresight, instUp);
    SpiceDouble r[3][3] = {};
    pxform_c(instFrame, frame.toLocal8Bit().constData(), et, r);
    // This one check covers getfov_c, the up-vector lookup and pxform_c, all under the same probe.
    if (probe.failed()) {
        m_lastValid = false;
        return;
    }

    SpiceDouble b[3] = {}, u[3] = {}, angles[3] = {};
    mxv_c(r, instBoresight, b);
    mxv_c(r, instUp, u);
    // Up is quarter-turned and the boresight half-turned, each to match the scene's drawing
    // convention.
    quarterTurnXY(u);
    negateXY(b);
    rotationToAngles(r, &angles[0], &angles[1], &angles[2]);
    roundVector(b, 5);
    roundVector(u, 5);
    // Checked again because mxv_c and m2eul_c also run under the probe.
    m_lastValid = !probe.failed();
    if (!m_lastValid)
        return;

    std::memcpy(fovFrame, instFrame, sizeof fovFrame);
    copyVector(instBoresight, fovBoresight);
    fovBoundsCount = boundsCount;
    std::memcpy(fovBounds, instBounds, sizeof fovBounds);
    std::memcpy(rotation, r, sizeof rotation);
    copyVector(b, boresight);
    copyVector(u, up);
    *roll = angles[0];
    *pitch = angles[1];
    *yaw = angles[2];
}

void computeElements::computeBoresightAndUpInstfromInput(QString /*name*/, int instId, SpiceDouble roll,
                                                         SpiceDouble pitch, SpiceDouble yaw, SpiceDouble* boresight,
                                                         SpiceDouble* up, SpiceDouble bounds[][3])
{
    SpiceErrorProbe probe;
    SpiceDouble r[3][3];
    // The rotation comes from hand-set angles instead of a frame at an epoch, so no pxform_c call
    // is made.
    anglesToRotation(roll, pitch, yaw, r);
    char shape[100] = {};
    char instFrame[sizeof fovFrame] = {};
    SpiceDouble instBoresight[3] = {};
    SpiceInt boundsCount = 0;
    SpiceDouble instBounds[5][3] = {};
    getfov_c(instId, 5, sizeof shape, sizeof instFrame, shape, instFrame, instBoresight, &boundsCount, instBounds);
    if (probe.failed()) {
        m_lastValid = false;
        return;
    }
    SpiceDouble instUp[3] = {};
    instrumentUp(instId, instBoresight, instUp);

    SpiceDouble b[3] = {}, u[3] = {};
    mxv_c(r, instBoresight, b);
    // Boundary vectors are turned in the local copy; the caller's bounds are written only on
    // success.
    for (SpiceInt i = 0; i < boundsCount; ++i) {
        SpiceDouble turned[3];
        mxv_c(r, instBounds[i], turned);
        copyVector(turned, instBounds[i]);
    }
    mxv_c(r, instUp, u);
    quarterTurnXY(u);
    // Unlike computeAttitude, this also negates the up vector's z.
    u[2] = -u[2];
    roundVector(b, 5);
    roundVector(u, 5);
    negateXY(b);
    for (SpiceInt i = 0; i < boundsCount; ++i)
        negateXY(instBounds[i]);
    m_lastValid = !probe.failed();
    if (!m_lastValid)
        return;

    std::memcpy(fovFrame, instFrame, sizeof fovFrame);
    // fovBoresight and fovBounds keep what the last computeAttitude stored; only boundsCount rows
    // of bounds are written.
    fovBoundsCount = boundsCount;
    copyVector(b, boresight);
    copyVector(u, up);
    for (SpiceInt i = 0; i < boundsCount; ++i)
        copyVector(instBounds[i], bounds[i]);
}

void computeElements::computeIllum(QString observer, int /*instId*/, SpiceDouble et, QString target,
                                   SpiceDouble* phase, SpiceDouble* incidence, SpiceDouble* emission,
                                   SpiceBoolean* found)
{
    SpiceErrorProbe probe;
    const QByteArray targetName = target.toLocal8Bit();
    const QByteArray fixedFrame = ("IAU_" + target).toLocal8Bit();
    const QByteArray observerName = observer.toLocal8Bit();
    SpiceDouble point[3] = {}, trgepc = 0, srfvec[3] = {};
    SpiceBoolean hit = SPICEFALSE;
    // The ray is fovBoresight in fovFrame, from the last successful computeAttitude or the
    // constructor's zeros; LT+S corrects for light time and stellar aberration.
    sincpt_c("Ellipsoid", targetName.constData(), et, fixedFrame.constData(), "LT+S", observerName.constData(),
             fovFrame, fovBoresight, point, &trgepc, srfvec, &hit);
    SpiceDouble ph = 0, inc = 0, em = 0;
    // ilumin_c needs the surface point, so it runs only on a hit.
    if (hit && !probe.failed()) {
        ilumin_c("Ellipsoid", targetName.constData(), et, fixedFrame.constData(), "LT+S", observerName.constData(),
                 point, &trgepc, srfvec, &ph, &inc, &em);
    }
    m_lastValid = !probe.failed();
    if (!m_lastValid)
        return;

    // A boresight that misses the target is a valid answer: no angles.
    *found = hit ? SPICETRUE : SPICEFALSE;
    *phase = hit ? ph * degPerRad : 0.0;
    *incidence = hit ? inc * degPerRad : 0.0;
    *emission = hit ? em * degPerRad : 0.0;
}

void computeElements::compTargetRotateMatrix(QString target, QString frame, SpiceDouble et, GLfloat* out)
{
    SpiceErrorProbe probe;
    SpiceDouble r[3][3];
    // Rotation from the frame named target + "_FIXED" into the caller's frame.
    pxform_c((target + "_FIXED").toLocal8Bit().constData(), frame.toLocal8Bit().constData(), et, r);
    if (probe.failed()) {
        m_lastValid = false;
        return;
    }
    // The public rotation field holds the transpose, which is also what the GL matrix is filled
    // from.
    xpose_c(r, rotation);
    // Row by row the result is [R^T 0; 0 1], i.e. [R 0; 0 1] in GL's column order.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            out[row * 4 + col] = (row < 3 && col < 3) ? GLfloat(rotation[row][col]) : GLfloat(row == col ? 1 : 0);
    m_lastValid = true;
}

SpiceDouble computeElements::computeDistance(SpiceDouble* a, SpiceDouble* b)
{
    // Example: (3,4,0) and (0,0,0) give 5.
    const SpiceDouble dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int get_cam_info(int id, SpiceDouble* centerPixel, SpiceDouble* samplesLines, SpiceDouble* pixelSize,
                 SpiceDouble* focal)
{
    const auto read = [id](const char* suffix, SpiceInt room, SpiceDouble* dest) {
        SpiceInt n = 0;
        SpiceBoolean found = SPICEFALSE;
        // Read into scratch so a missing variable leaves the destination as it was.
        SpiceDouble values[2] = {};
        // room is at most 2 here, so values[2] always has space.
        gdpool_c(insVariable(id, suffix).constData(), 0, room, &n, values, &found);
        if (!found)
            return false;
        for (SpiceInt i = 0; i < n && i < room; ++i)
            dest[i] = values[i];
        return true;
    };
    const bool center = read("_CENTER", 2, centerPixel);
    const bool samples = read("_PIXEL_SAMPLES", 1, samplesLines);
    const bool lines = read("_PIXEL_LINES", 1, samplesLines + 1);
    // Pixel size is read but not required for the result.
    read("_PIXEL_SIZE", 1, pixelSize);
    const bool focalFound = read("_FOCAL_LENGTH", 1, focal);
    return center && samples && lines && focalFound ? 1 : 0;
}
