#ifndef SPACECRAFTPARAM_H
#define SPACECRAFTPARAM_H

#include "spicetoolkit.h"

#include <qopengl.h>
#include <QColor>
#include <QPair>
#include <QString>
#include <QVector>
#include <QVector3D>
#include <QVector4D>

// One sphere of the target's sphere tree. As a four-vector it is
// (centre, radius) when it holds a polygon centroid, else (centre, -1).
class boundingShpere
{
public:
    boundingShpere();
    void setParam(double x, double y, double z, double r);
    void setIsInPolygons(unsigned char in);
    QVector4D toVector4D() const;

    QVector3D center;
    float radius = 0.0f;
    unsigned char isInPolygons = 0;
};

// One registered instrument. The id is kept as decimal text; the focal length
// and the FOV angle as text of 6 significant digits, which is what readers get back.
class instParam
{
public:
    instParam();
    instParam(QString instName, SpiceInt id, SpiceDouble focalLength, SpiceDouble (*corners)[3],
              SpiceDouble fovAngle, GLfloat* projection, QString colorName, QColor color);

    QString getInstName() const;
    SpiceDouble getFocalLength() const;
    void getBoundaryCorner(SpiceDouble out[4][3]) const;
    void getProjection(GLfloat out[16]) const;
    SpiceDouble getFOVAngle() const;
    QString getInstrumentType() const;
    QString getFootprintColorName() const;
    QColor getFootprintColorCode() const;
    int getIsDrawFootprint() const;
    void setIsDrawFootprint(int on);

    QString instName;
    QString instID;
    QString focalLength;
    SpiceDouble boundaryCorner[4][3] = {};
    GLfloat projection[16] = {};
    QString fovAngle;
    QString instrumentType;
    QString footprintColorName;
    unsigned char isDrawFootprint = 0;
    QColor footprintColor;
};

// One spacecraft with its registered instruments and the footprint palette,
// whose n-th entry goes to the n-th instrument registered.
class spacecraftParam
{
public:
    spacecraftParam();
    explicit spacecraftParam(QString scName);

    int getRegisteredInstNum() const;
    // 1 when the name is registered or cannot be translated by SPICE, else 0.
    int isInstRegistered(QString inst) const;
    // Registers the instrument from the kernel pool. Needs a current GL
    // context: leaves GL_PROJECTION current, holding the instrument's frustum.
    void setInstParam(QString inst);
    // Index of the last instrument of that name, 0 when none has it.
    int getParamSCInstID(QString inst) const;
    SpiceDouble getForcalLengthAndBoundaryCorners(QString inst, SpiceDouble corners[4][3]) const;
    QColor getFootprintColorCode(QString inst) const;
    QString getFootprintColorName(QString inst) const;
    QString getInstType(QString inst) const;
    SpiceDouble getFOVAngle(QString inst) const;
    void setIsDrawFootprint(QString inst, int on);

    // Full FOV angle (degrees) of boundary corners 0..2 about a boresight,
    // each half-angle raised to the next 0.01 degree.
    static SpiceDouble fovAngleOf(const SpiceDouble corners[4][3], const SpiceDouble boresight[3],
                                  SpiceDouble* halfA = nullptr, SpiceDouble* halfB = nullptr);
    // "FOV" above 0.01 degree, else "Boresight".
    static QString typeOfFovAngle(SpiceDouble fovAngle);
    // Number of palette entries; the eleventh instrument starts the palette again.
    static constexpr int paletteSize = 10;

    QVector<instParam> instruments;
    QString scName;

    // Work values of the latest registration.
    SpiceDouble focalLength = 0.0;
    SpiceDouble corners[4][3] = {};
    GLfloat projection[16] = {};
    SpiceDouble halfAngleA = 0.0;
    SpiceDouble halfAngleB = 0.0;
    SpiceDouble unitCorners[3][3] = {};
    SpiceDouble boresight[3] = {};
    SpiceDouble edgeMidpoints[2][3] = {};
    SpiceDouble fovAngle = 0.0;

    QVector<QPair<QString, QVector4D>> palette;

    QString colorName;
    QColor color;
    QVector4D colorVector;
};

#endif
