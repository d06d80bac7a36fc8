#ifndef COMPUTEELEMENTS_H
#define COMPUTEELEMENTS_H

#include "spicetoolkit.h"

#include <qopengl.h>
#include <QString>

// The scene's geometry at an epoch, from the loaded SPICE kernels.
//
// Scene convention: positions are in km relative to the target in
// "HAYABUSA_HP", turned by half a turn about z (x and y negated), which the
// target model matches through the view's model matrix.
//
// Each operation records whether all of its toolkit calls worked
// (lastCallValid()). One that fails leaves every output as it was: its
// arguments and the FOV and rotation fields alike.
class computeElements
{
public:
    computeElements();

    void computePos(QString sc, QString target, SpiceDouble et, SpiceDouble* sun, SpiceDouble* earth,
                    SpiceDouble* scPos, SpiceDouble* targetPos);
    void computeAttitude(int instId, QString frame, SpiceDouble et, SpiceDouble* boresight, SpiceDouble* up,
                         SpiceDouble* roll, SpiceDouble* pitch, SpiceDouble* yaw);
    void computeBoresightAndUpInstfromInput(QString name, int instId, SpiceDouble roll, SpiceDouble pitch,
                                            SpiceDouble yaw, SpiceDouble* boresight, SpiceDouble* up,
                                            SpiceDouble bounds[][3]);
    void computeIllum(QString observer, int instId, SpiceDouble et, QString target, SpiceDouble* phase,
                      SpiceDouble* incidence, SpiceDouble* emission, SpiceBoolean* found);
    void compTargetRotateMatrix(QString target, QString frame, SpiceDouble et, GLfloat* out);
    SpiceDouble computeDistance(SpiceDouble* a, SpiceDouble* b);

    // False when a toolkit call of the last operation above failed (kernels
    // missing, epoch outside their coverage, unknown body, frame or instrument).
    bool lastCallValid() const { return m_lastValid; }

    // The attitude angle rules, shared with the kernel tools.
    // Folds the x rotation into roll and back; the folding is its own inverse.
    static SpiceDouble foldRoll(SpiceDouble x);
    // Angles (degrees) of a rotation from an instrument frame to the view frame.
    static void rotationToAngles(const SpiceDouble r[3][3], SpiceDouble* roll, SpiceDouble* pitch, SpiceDouble* yaw);
    // The rotation that hand-set angles (degrees) stand for.
    static void anglesToRotation(SpiceDouble roll, SpiceDouble pitch, SpiceDouble yaw, SpiceDouble r[3][3]);
    // round(v * 10^digits) / 10^digits, halves away from zero.
    static SpiceDouble roundTo(SpiceDouble v, int digits);

    char fovFrame[100];
    SpiceDouble fovBoresight[3];
    SpiceInt fovBoundsCount;
    SpiceDouble fovBounds[5][3];
    SpiceDouble rotation[3][3];

private:
    bool m_lastValid = false;
};

// An instrument's camera constants from the kernel pool. Returns 1 when the
// optical centre, pixel samples and lines and focal length were all found;
// the pixel size is optional. Missing values leave their destination as it was.
int get_cam_info(int id, SpiceDouble* centerPixel, SpiceDouble* samplesLines, SpiceDouble* pixelSize,
                 SpiceDouble* focal);

#endif
