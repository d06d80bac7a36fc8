/*
 * Holds a spacecraft's instrument geometry read from the SPICE kernel pool, together with bounding
 * spheres packed as four-vectors. setInstParam resolves a name to an id with bodn2c_c and reads
 * the focal length, field-of-view corners and boresight with gdpool_c. From these it derives the
 * full field-of-view angle and a GL projection matrix, picks a palette colour by registration
 * order, and appends an instParam. The per-name getters find an instrument through
 * getParamSCInstID and answer with empty values while none is registered. setInstParam changes the
 * current context's projection matrix, so it needs that context current.
 */
#include "spacecraftparam.h"

#include <QDebug>

#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------- boundingShpere

boundingShpere::boundingShpere() : center(0.0f, 0.0f, 0.0f) {}

// The doubles are narrowed to float, and isInPolygons is left as it was.
void boundingShpere::setParam(double x, double y, double z, double r)
{
    center = QVector3D(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    radius = static_cast<float>(r);
}

void boundingShpere::setIsInPolygons(unsigned char in) { isInPolygons = in; }

// Centre (1,2,3) with radius 5 gives (1,2,3,5) while isInPolygons is nonzero, and (1,2,3,-1)
// otherwise.
QVector4D boundingShpere::toVector4D() const
{
    // The kernels read w > 0 as "holds polygons, with this radius".
    return QVector4D(center, isInPolygons != 0 ? radius : -1.0f);
}

// ---------------------------------------------------------------- instParam

instParam::instParam() = default;

// The corners and the matrix are copied in. The focal length and the angle are kept as text with
// six significant digits, so 0.1234567 reads back as 0.123457.
instParam::instParam(QString name, SpiceInt id, SpiceDouble focal, SpiceDouble (*corners)[3], SpiceDouble fov,
                     GLfloat* proj, QString colorName, QColor color)
    : instName(name), instID(QString::number(id)), focalLength(QString::number(focal, 'g', 6)),
      fovAngle(QString::number(fov, 'g', 6)), footprintColorName(colorName), isDrawFootprint(1),
      footprintColor(color)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            boundaryCorner[i][j] = corners[i][j];
    std::memcpy(projection, proj, sizeof(projection));
    // The type comes from the rounded stored angle, not from the fov passed in.
    instrumentType = spacecraftParam::typeOfFovAngle(fovAngle.toDouble());
    qDebug() << instName;
}

QString instParam::getInstName() const { return instName; }

SpiceDouble instParam::getFocalLength() const { return focalLength.toDouble(); }

void instParam::getBoundaryCorner(SpiceDouble out[4][3]) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = boundaryCorner[i][j];
}

void instParam::getProjection(GLfloat out[16]) const { std::memcpy(out, projection, sizeof(projection)); }

SpiceDouble instParam::getFOVAngle() const { return fovAngle.toDouble(); }

QString instParam::getInstrumentType() const { return instrumentType; }

QString instParam::getFootprintColorName() const { return footprintColorName; }

QColor instParam::getFootprintColorCode() const { return footprintColor; }

int instParam::getIsDrawFootprint() const { return isDrawFootprint; }

void instParam::setIsDrawFootprint(int on) { isDrawFootprint = static_cast<unsigned char>(on); }

// ---------------------------------------------------------------- spacecraftParam

spacecraftParam::spacecraftParam() = default;

spacecraftParam::spacecraftParam(QString name) : scName(name)
{
    // The observation code written into the target is the alpha, so every
    // entry keeps alpha 1.
    palette = {
        {QStringLiteral("Red"), QVector4D(1.0f, 0.0f, 0.0f, 1.0f)},
        {QStringLiteral("Green"), QVector4D(0.0f, 1.0f, 0.0f, 1.0f)},
        {QStringLiteral("Blue"), QVector4D(0.0f, 0.0f, 1.0f, 1.0f)},
        {QStringLiteral("Cyan"), QVector4D(0.0f, 1.0f, 1.0f, 1.0f)},
        {QStringLiteral("Magenta"), QVector4D(1.0f, 0.0f, 1.0f, 1.0f)},
        {QStringLiteral("Yellow"), QVector4D(1.0f, 1.0f, 0.0f, 1.0f)},
        {QStringLiteral("Orange"), QVector4D(1.0f, 0.56f, 0.0f, 1.0f)},
        {QStringLiteral("Purple"), QVector4D(0.58f, 0.0f, 0.83f, 1.0f)},
        {QStringLiteral("Pink"), QVector4D(1.0f, 0.41f, 0.71f, 1.0f)},
        {QStringLiteral("YellowGreen"), QVector4D(0.68f, 1.0f, 0.18f, 1.0f)},
    };
}

int spacecraftParam::getRegisteredInstNum() const { return instruments.size(); }

// Returns 1 both for a name already in instruments and for a name SPICE cannot translate; 0 means
// it may still be registered.
int spacecraftParam::isInstRegistered(QString inst) const
{
    SpiceInt id = 0;
    SpiceBoolean found = SPICEFALSE;
    const QByteArray name = inst.toLatin1();
    bodn2c_c(name.constData(), &id, &found);
    if (!found) {
        // Answering "registered" keeps the caller from registering it.
        std::printf("not\n");
        return 1;
    }
    for (const instParam& p : instruments) {
        if (p.instName == inst)
            return 1;
    }
    return 0;
}

// Normalises corners 0 to 2, takes the midpoints of edges 0-1 and 1-2, and measures the angle from
// the boresight to each midpoint. The result is twice the larger half-angle. Corner 3 is not used.
SpiceDouble spacecraftParam::fovAngleOf(const SpiceDouble c[4][3], const SpiceDouble bore[3], SpiceDouble* halfA,
                                        SpiceDouble* halfB)
{
    SpiceDouble u[3][3];
    SpiceDouble mag = 0.0;
    for (int i = 0; i < 3; ++i)
        unorm_c(c[i], u[i], &mag);
    SpiceDouble sum[3], m01[3], m12[3];
    vadd_c(u[0], u[1], sum);
    vscl_c(0.5, sum, m01);
    vadd_c(u[1], u[2], sum);
    vscl_c(0.5, sum, m12);
    // Half-angles in degrees, raised to the next 0.01 degree.
    auto raised = [](SpiceDouble radians) {
        // 4.99991 degrees becomes ceil(499.991) = 500, which is 5.00, while 5.0001 degrees becomes
        // 501, which is 5.01.
        const SpiceDouble degrees = radians * 57.29577951308232;
        return static_cast<SpiceDouble>(static_cast<long long>(std::ceil(degrees * 100.0))) / 100.0;
    };
    const SpiceDouble a = raised(vsep_c(bore, m01));
    const SpiceDouble b = raised(vsep_c(bore, m12));
    if (halfA)
        *halfA = a;
    if (halfB)
        *halfB = b;
    // Half-angles 2.5 and 1.75 give 5.0.
    return a > b ? 2.0 * a : 2.0 * b;
}

QString spacecraftParam::typeOfFovAngle(SpiceDouble angle)
{
    // An angle of exactly 0.01 or less counts as Boresight.
    return angle > 0.01 ? QStringLiteral("FOV") : QStringLiteral("Boresight");
}

void spacecraftParam::setInstParam(QString inst)
{
    SpiceInt id = 0;
    SpiceBoolean found = SPICEFALSE;
    const QByteArray name = inst.toLatin1();
    bodn2c_c(name.constData(), &id, &found);
    if (!found) {
        // Without an id there is nothing in the kernel pool to read.
        std::printf("setInstParam Instrument name %s could not be translated to an ID code\n", name.constData());
        return;
    }
    if (id > 0)
        std::printf("inst error");

    // Anything the kernel lacks (a variable, or corners of a round field of
    // view) stays 0: a zero field of view registers as "Boresight".
    focalLength = 0.0;
    // The reset keeps an instrument from inheriting the corners or boresight of the one read
    // before it, when its kernel lacks them.
    std::memset(corners, 0, sizeof(corners));
    std::memset(boresight, 0, sizeof(boresight));
    // An id of -1000 gives names such as "INS-1000_FOCAL_LENGTH".
    const QByteArray prefix = "INS" + QByteArray::number(id);
    SpiceInt n = 0;
    SpiceBoolean got = SPICEFALSE;
    gdpool_c((prefix + "_FOCAL_LENGTH").constData(), 0, 1, &n, &focalLength, &got);
    // Up to twelve doubles are read, filling the four corners row by row as x, y, z.
    gdpool_c((prefix + "_FOV_BOUNDARY_CORNERS").constData(), 0, 12, &n, &corners[0][0], &got);
    gdpool_c((prefix + "_BORESIGHT").constData(), 0, 3, &n, boresight, &got);

    // The frustum is built at the focal plane, so every corner lies on it.
    for (auto& corner : corners)
        corner[2] = focalLength;

    SpiceDouble mag = 0.0;
    // These unit corners and edge midpoints repeat the steps of fovAngleOf and stay as members.
    for (int i = 0; i < 3; ++i)
        unorm_c(corners[i], unitCorners[i], &mag);
    SpiceDouble sum[3];
    vadd_c(unitCorners[0], unitCorners[1], sum);
    vscl_c(0.5, sum, edgeMidpoints[0]);
    vadd_c(unitCorners[1], unitCorners[2], sum);
    vscl_c(0.5, sum, edgeMidpoints[1]);
    fovAngle = fovAngleOf(corners, boresight, &halfAngleA, &halfAngleB);

    // Both vertical limits come from x components, bottom from corner 3 and
    // top from corner 2; the footprint rays are cast through this matrix.
    // A kernel without a focal length or with a flat field gives no frustum:
    // GL would refuse it with an error left for the view to find, so the
    // projection stays the identity instead.
    const double left = corners[1][0], right = corners[0][0], bottom = corners[3][0], top = corners[2][0];
    // This overwrites the projection matrix of the current context and reads it back. The GL
    // projection is left set to this instrument.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (focalLength > 0.0 && focalLength < 1000.0 && left != right && bottom != top)
        glFrustum(left, right, bottom, top, focalLength, 1000.0);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);

    // Ten colours for any number of instruments: the eleventh starts again at "Red".
    const int n0 = instruments.size();
    if (!palette.isEmpty()) {
        // With ten entries, the twelfth instrument (n0 11) gets Green.
        const auto& entry = palette.at(n0 % palette.size());
        colorName = entry.first;
        colorVector = entry.second;
        color.setRgbF(entry.second.x(), entry.second.y(), entry.second.z(), entry.second.w());
    }

    // The instrument is appended even when kernel variables were missing, with zeros standing in
    // for them.
    instruments.append(instParam(inst, id, focalLength, corners, fovAngle, projection, colorName, color));
}

// The last instrument of that name is chosen. A name not registered gives index 0, so the getters
// below then answer for the first instrument.
int spacecraftParam::getParamSCInstID(QString inst) const
{
    int index = 0;
    for (int i = 0; i < instruments.size(); ++i) {
        if (instruments.at(i).instName == inst)
            index = i;
    }
    return index;
}

SpiceDouble spacecraftParam::getForcalLengthAndBoundaryCorners(QString inst, SpiceDouble out[4][3]) const
{
    // With no instruments, the corners are zeroed and the focal length is 0.
    if (instruments.isEmpty()) {
        std::memset(out, 0, 4 * 3 * sizeof(SpiceDouble));
        return 0.0;
    }
    const instParam& p = instruments.at(getParamSCInstID(inst));
    p.getBoundaryCorner(out);
    return p.getFocalLength();
}

QColor spacecraftParam::getFootprintColorCode(QString inst) const
{
    return instruments.isEmpty() ? QColor() : instruments.at(getParamSCInstID(inst)).getFootprintColorCode();
}

QString spacecraftParam::getFootprintColorName(QString inst) const
{
    return instruments.isEmpty() ? QString() : instruments.at(getParamSCInstID(inst)).getFootprintColorName();
}

QString spacecraftParam::getInstType(QString inst) const
{
    return instruments.isEmpty() ? QString() : instruments.at(getParamSCInstID(inst)).getInstrumentType();
}

SpiceDouble spacecraftParam::getFOVAngle(QString inst) const
{
    return instruments.isEmpty() ? 0.0 : instruments.at(getParamSCInstID(inst)).getFOVAngle();
}

void spacecraftParam::setIsDrawFootprint(QString inst, int on)
{
    // on is narrowed to unsigned char in instParam, so 256 reads back as 0.
    if (!instruments.isEmpty())
        instruments[getParamSCInstID(inst)].setIsDrawFootprint(on);
}
