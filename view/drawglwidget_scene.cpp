// Cameras of the pointing modes and the drawing of the two view modes.
#include "drawglwidget.h"

#include <GL/glu.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr SpiceDouble degPerRad = 57.29577951308232;
// Target pointing keeps the yaw just short of a half turn, where the angle
// folding would flip the picture.
constexpr SpiceDouble pointingYaw = 179.9;

void setVector(SpiceDouble* out, SpiceDouble x, SpiceDouble y, SpiceDouble z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void copyVector(SpiceDouble* out, const SpiceDouble* in) { setVector(out, in[0], in[1], in[2]); }

} // namespace

void drawGLWidget::turnInstrument()
{
    elements.computeBoresightAndUpInstfromInput(frameName, instId, roll, pitch, yaw, instBoresight, instUp,
                                                instBounds);
}

void drawGLWidget::moveLightToSun()
{
    // Set while the modelview is the identity, so the Sun is taken in eye coordinates.
    for (int i = 0; i < 3; ++i)
        lightpos[i] = GLfloat(sunPos[i]);
    glLightfv(GL_LIGHT0, GL_POSITION, lightpos);
}

void drawGLWidget::placeCamera(bool geometryMode)
{
    if (pointingMode == pointingModes.at(0)) {
        if (!isChangeVal) {
            copyVector(eye, scPos);
            setVector(eyeCenter, scPos[0] + scBoresight[0], scPos[1] + scBoresight[1], scPos[2] + scBoresight[2]);
            copyVector(eyeUp, scUp);
            geoBoresight = QVector3D(float(scBoresight[0]), float(scBoresight[1]), float(scBoresight[2]));
        } else {
            roll = inputRoll;
            pitch = inputPitch;
            yaw = inputYaw;
            turnInstrument();
            setVector(eye, inputPos[0] + eyeOffset[0], inputPos[1] + eyeOffset[1], inputPos[2] + eyeOffset[2]);
            setVector(eyeCenter, eye[0] + instBoresight[0], eye[1] + instBoresight[1], eye[2] + instBoresight[2]);
            copyVector(eyeUp, instUp);
            geoBoresight = QVector3D(float(instBoresight[0]), float(instBoresight[1]), float(instBoresight[2]));
        }
    } else if (pointingMode == pointingModes.at(1)) {
        if (!isChangeVal) {
            copyVector(eye, scPos);
            yaw = pointingYaw;
        } else {
            setVector(eye, inputPos[0] + eyeOffset[0], inputPos[1] + eyeOffset[1], inputPos[2] + eyeOffset[2]);
            yaw = (inputYaw == 0.0 || inputYaw == 180.0) ? pointingYaw : inputYaw;
        }
        const SpiceDouble dx = eye[0] - targetPos[0], dy = eye[1] - targetPos[1], dz = eye[2] - targetPos[2];
        if (!geometryMode) {
            pitch = std::atan2(dx, dz) * degPerRad;
            roll = -std::atan2(dy, dz) * degPerRad;
            turnInstrument();
            setVector(eyeCenter, eye[0] + instBoresight[0], eye[1] + instBoresight[1], eye[2] + instBoresight[2]);
            copyVector(eyeUp, instUp);
            // The read-outs show the angles as seen from the side; the camera keeps the ones above.
            pitch = std::atan2(dx, dz) * degPerRad;
            roll = -std::atan2(dy, std::fabs(dx)) * degPerRad;
        } else {
            pitch = std::atan2(dx, dz) * degPerRad;
            roll = -std::atan2(dy, std::fabs(dx)) * degPerRad;
            turnInstrument();
            copyVector(eyeCenter, instBoresight);
            geoBoresight = QVector3D(float(instBoresight[0]), float(instBoresight[1]), float(instBoresight[2]));
            copyVector(eyeUp, instUp);
        }
    } else if (pointingMode == pointingModes.at(2)) {
        copyVector(eye, scPos);
        compSwing();
        turnInstrument();
        setVector(eyeCenter, eye[0] + scBoresight[0], eye[1] + scBoresight[1], eye[2] + scBoresight[2]);
        copyVector(eyeUp, instUp);
        geoBoresight = QVector3D(float(instBoresight[0]), float(instBoresight[1]), float(instBoresight[2]));
    } else if (pointingMode == pointingModes.at(3)) {
        setVector(eye, 0.0, 0.0, geometryMode ? 3.0 : 4.0);
        const SpiceDouble dx = eye[0] - targetPos[0], dy = eye[1] - targetPos[1], dz = eye[2] - targetPos[2];
        pitch = std::atan2(dx, dz) * degPerRad;
        roll = -std::atan2(dy, dz) * degPerRad;
        yaw = pointingYaw;
        compSwing();
        turnInstrument();
        setVector(eyeCenter, eye[0] + instBoresight[0], eye[1] + instBoresight[1], eye[2] + instBoresight[2]);
        copyVector(eyeUp, instUp);
        geoBoresight = QVector3D(float(instBoresight[0]), float(instBoresight[1]), float(instBoresight[2]));
    }
    // Any other pointing text keeps the previous frame's camera.
}

void drawGLWidget::draw3Dperspective()
{
    moveLightToSun();
    placeCamera(false);

    elements.computeIllum(scName, instId, currentET, targetName, &phaseAngle, &incidenceAngle, &emissionAngle,
                          &illumFound);
    isIllumValid = elements.lastCallValid();

    gluLookAt(eye[0], eye[1], eye[2], eyeCenter[0], eyeCenter[1], eyeCenter[2], eyeUp[0], eyeUp[1], eyeUp[2]);
    glGetFloatv(GL_MODELVIEW_MATRIX, savedModelview);

    drawVec(targetPos, earthPos, sunPos, isDrawEarthVec, isDrawSunVec);
    if (isDrawCenterOfFOV)
        drawCenterofFOV();
    if (isDrawOverlay)
        drawOverlayImage(openedImagePath);
}

void drawGLWidget::drawGeo()
{
    moveLightToSun();
    placeCamera(true);

    gluLookAt(eye[0], eye[1], eye[2], eyeCenter[0], eyeCenter[1], eyeCenter[2], eyeUp[0], eyeUp[1], eyeUp[2]);
    glGetFloatv(GL_MODELVIEW_MATRIX, savedModelview);
    glLoadIdentity();
}

// The scene's lines, marks and models are drawn by the members below once the
// drawing of the view modes is in place; until then a frame shows the cleared
// view with its read-out text.
void drawGLWidget::drawVec(SpiceDouble* /*target*/, SpiceDouble* /*earth*/, SpiceDouble* /*sun*/,
                           unsigned char /*drawEarth*/, unsigned char /*drawSun*/)
{
}

void drawGLWidget::drawCenterofFOV() {}

void drawGLWidget::drawOverlayImage(QString /*path*/) {}

void drawGLWidget::visualizeFrustum() {}

void drawGLWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }

void drawGLWidget::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void drawGLWidget::wheelEvent(QWheelEvent* event) { event->accept(); }

void drawGLWidget::mapTexture_slot(QString /*imagePath*/, QString /*utc*/) {}

void drawGLWidget::clearTexture_slot() {}
