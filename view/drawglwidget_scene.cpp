// Cameras of the pointing modes and the drawing of the two view modes.
#include "drawglwidget.h"

#include <GL/glu.h>

#include "spiceerrorprobe.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr SpiceDouble degPerRad = 57.29577951308232;
// Target pointing keeps the yaw just short of a half turn, where the angle
// folding would flip the picture.
constexpr SpiceDouble pointingYaw = 179.9;
constexpr int nirsId = -130200;
constexpr int lidarId = -130300;

// One end of a line from `from` towards a body some hundred million km away.
// GL rasterisers drop a line whose end lies that far out (llvmpipe draws
// nothing of it), so the end is given as the point at infinity in the body's
// direction: GL clips that exactly, and the far plane lies well short of the
// body, so the picture is the line to the body itself.
void vertexTowards(const SpiceDouble* from, const SpiceDouble* body)
{
    const SpiceDouble d[3] = {body[0] - from[0], body[1] - from[1], body[2] - from[2]};
    const SpiceDouble length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length > 0.0)
        glVertex4d(d[0] / length, d[1] / length, d[2] / length, 0.0);
    else
        glVertex3d(body[0], body[1], body[2]);
}

void setVector(SpiceDouble* out, SpiceDouble x, SpiceDouble y, SpiceDouble z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void copyVector(SpiceDouble* out, const SpiceDouble* in) { setVector(out, in[0], in[1], in[2]); }

// Marks laid over the picture are drawn in normalised device coordinates,
// unlit and in front of the scene; endScreenOverlay() puts the scene's
// matrices and state back.
void beginScreenOverlay()
{
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void endScreenOverlay()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
}

} // namespace

void drawGLWidget::turnInstrument()
{
    elements.computeBoresightAndUpInstfromInput(frameName, instId, roll, pitch, yaw, instBoresight, instUp,
                                                instBounds);
}

void drawGLWidget::moveLightToSun()
{
    // The Sun is a scene position: it is set once the camera is on the
    // modelview matrix, so that the lit side faces the Sun whatever the
    // camera's orientation.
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
    placeCamera(false);

    elements.computeIllum(scName, instId, currentET, targetName, &phaseAngle, &incidenceAngle, &emissionAngle,
                          &illumFound);
    isIllumValid = elements.lastCallValid();

    gluLookAt(eye[0], eye[1], eye[2], eyeCenter[0], eyeCenter[1], eyeCenter[2], eyeUp[0], eyeUp[1], eyeUp[2]);
    glGetFloatv(GL_MODELVIEW_MATRIX, savedModelview);
    moveLightToSun();

    drawVec(targetPos, earthPos, sunPos, isDrawEarthVec, isDrawSunVec);

    glEnable(GL_COLOR_MATERIAL);
    glPushMatrix();
    glTranslated(targetPos[0], targetPos[1], targetPos[2]);
    glMultMatrixf(modelMatrix.constData());
    targetModel.drawTarget3DModel();
    glPopMatrix();
    glDisable(GL_COLOR_MATERIAL);

    if (isDrawCenterOfFOV)
        drawCenterofFOV();
    if (isDrawOverlay)
        drawOverlayImage(openedImagePath);
}

void drawGLWidget::drawInstrumentLine(int id, const QColor& colour)
{
    SpiceDouble boresight[3] = {}, up[3] = {}, bounds[5][3] = {};
    elements.computeBoresightAndUpInstfromInput(frameName, id, roll, pitch, yaw, boresight, up, bounds);
    if (!elements.lastCallValid())
        return;
    std::copy(boresight, boresight + 3, instBoresight);
    std::copy(up, up + 3, instUp);
    std::copy(&bounds[0][0], &bounds[0][0] + 15, &instBounds[0][0]);
    // Drawn like the main boresight line: from the eye, ten times the boresight long.
    glDisable(GL_LIGHTING);
    qglColor(colour);
    glBegin(GL_LINES);
    glVertex3d(eye[0], eye[1], eye[2]);
    glVertex3d(eye[0] + 10.0 * boresight[0], eye[1] + 10.0 * boresight[1], eye[2] + 10.0 * boresight[2]);
    glEnd();
}

void drawGLWidget::drawGeo()
{
    placeCamera(true);

    gluLookAt(eye[0], eye[1], eye[2], eyeCenter[0], eyeCenter[1], eyeCenter[2], eyeUp[0], eyeUp[1], eyeUp[2]);
    glGetFloatv(GL_MODELVIEW_MATRIX, savedModelview);
    glLoadIdentity();

    gluLookAt(0.0, 0.0, 10.0 + geoZoom, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);

    glDisable(GL_COLOR_MATERIAL);
    glPushMatrix();
    glRotatef(rotX, 1.0f, 0.0f, 0.0f);
    glRotatef(rotY, 0.0f, 1.0f, 0.0f);
    glRotatef(rotZ, 0.0f, 0.0f, 1.0f);
    // The scene below is drawn in this rotated frame, so the Sun is placed in it too.
    moveLightToSun();

    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0xE0E0);
    glLineWidth(2.5f);
    qglColor(Qt::yellow);
    glBegin(GL_LINE_STRIP);
    glVertex3d(eye[0], eye[1], eye[2]);
    glVertex3d(eye[0] + 10.0 * geoBoresight.x(), eye[1] + 10.0 * geoBoresight.y(), eye[2] + 10.0 * geoBoresight.z());
    glEnd();

    if (fovLength > 0) {
        glDisable(GL_LINE_STIPPLE);
        visualizeFrustum();
        glEnable(GL_LINE_STIPPLE);
    }
    if (isDrawNIRSLine)
        drawInstrumentLine(nirsId, Qt::blue);
    if (isDrawLIDARLine)
        drawInstrumentLine(lidarId, Qt::cyan);

    drawVec(targetPos, earthPos, sunPos, isDrawEarthVec, isDrawSunVec);

    glDisable(GL_LINE_STIPPLE);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);

    glPushMatrix();
    glTranslated(eye[0], eye[1], eye[2]);
    scAttitudeMatrix.setToIdentity();
    scAttitudeMatrix.rotate(float(roll), 1.0f, 0.0f, 0.0f);
    scAttitudeMatrix.rotate(float(pitch), 0.0f, 1.0f, 0.0f);
    scAttitudeMatrix.rotate(float(yaw), 0.0f, 0.0f, 1.0f);
    glPushMatrix();
    glMultMatrixf(scAttitudeMatrix.constData());
    glPushMatrix();
    glScalef(1.5f, 1.5f, 1.5f);
    glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    scModel.draw3DSCModel();
    glPopMatrix();
    glPopMatrix();
    glPopMatrix();

    glPushMatrix();
    glMultMatrixf(modelMatrix.constData());
    targetModel.drawTarget3DModel();
    glPopMatrix();

    glDisable(GL_COLOR_MATERIAL);
    glPopMatrix();
}

void drawGLWidget::drawVec(SpiceDouble* target, SpiceDouble* earth, SpiceDouble* sun, unsigned char drawEarth,
                           unsigned char drawSun)
{
    glPushMatrix();
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0xE0E0);
    glLineWidth(2.5f);
    glBegin(GL_LINES);
    if (drawEarth) {
        qglColor(Qt::green);
        vertexTowards(target, earth);
        glVertex3d(target[0], target[1], target[2]);
    }
    if (drawSun) {
        qglColor(Qt::red);
        vertexTowards(target, sun);
        glVertex3d(target[0], target[1], target[2]);
    }
    // The axis line along y of the view frame.
    qglColor(Qt::white);
    glVertex3d(0.0, -10.0, 0.0);
    glVertex3d(0.0, 10.0, 0.0);
    glEnd();
    glLineWidth(1.0f);
    glDisable(GL_LINE_STIPPLE);
    glEnable(GL_LIGHTING);
    glPopMatrix();
}

void drawGLWidget::drawCenterofFOV()
{
    beginScreenOverlay();

    // A diamond at the image centre, in normalised device coordinates.
    qglColor(Qt::yellow);
    glBegin(GL_LINE_STRIP);
    glVertex3f(0.0f, 0.04f, 1.0f);
    glVertex3f(0.04f, 0.0f, 1.0f);
    glVertex3f(0.0f, -0.04f, 1.0f);
    glVertex3f(-0.04f, 0.0f, 1.0f);
    glVertex3f(0.0f, 0.04f, 1.0f);
    glEnd();

    endScreenOverlay();
}

QImage drawGLWidget::overlayPixels(const QImage& captured)
{
    if (captured.isNull())
        return QImage();
    // Only the red channel is laid over the scene, fully opaque.
    QImage red = captured.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < red.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(red.scanLine(y));
        for (int x = 0; x < red.width(); ++x)
            line[x] = qRgba(qRed(line[x]), 0, 0, 255);
    }
    return QGLWidget::convertToGLFormat(red);
}

void drawGLWidget::drawOverlayImage(QString path)
{
    if (path.isEmpty())
        return;
    const QImage pixels = overlayPixels(contourImage);
    if (pixels.isNull())
        return;

    glEnable(GL_BLEND);
    beginScreenOverlay();

    // The image's lower left corner at the view's; without a valid raster
    // position GL would drop the pixels.
    glRasterPos2f(-1.0f, -1.0f);
    glDrawPixels(pixels.width(), pixels.height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.constBits());

    endScreenOverlay();
    glDisable(GL_BLEND);
}

void drawGLWidget::visualizeFrustum()
{
    SpiceInt count = 0;
    {
        SpiceErrorProbe probe;
        char shape[100] = {}, frame[100] = {};
        SpiceDouble boresight[3] = {}, bounds[5][3] = {};
        getfov_c(instId, 5, sizeof shape, sizeof frame, shape, frame, boresight, &count, bounds);
        if (probe.failed())
            return;
    }
    count = std::min<SpiceInt>(std::max<SpiceInt>(count, 0), 5);

    // The boundary vectors turned by the frame's angles into the scene.
    SpiceDouble turned[5][3] = {};
    elements.computeBoresightAndUpInstfromInput(frameName, instId, roll, pitch, yaw, instBoresight, instUp, turned);
    if (!elements.lastCallValid())
        return;

    SpiceDouble far[5][3] = {};
    glDisable(GL_LIGHTING);
    qglColor(Qt::yellow);
    glBegin(GL_LINES);
    for (SpiceInt i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k)
            far[i][k] = eye[k] + fovLength * 10.0 * turned[i][k];
        glVertex3d(eye[0], eye[1], eye[2]);
        glVertex3d(far[i][0], far[i][1], far[i][2]);
    }
    // The far outline joins the corners of a polygonal field of view; a
    // circular one (a single boundary vector) has none.
    const SpiceInt corners = std::min<SpiceInt>(count, 4);
    if (corners >= 2) {
        for (SpiceInt i = 0; i < corners; ++i) {
            const SpiceInt j = (i + 1) % corners;
            glVertex3d(far[i][0], far[i][1], far[i][2]);
            glVertex3d(far[j][0], far[j][1], far[j][2]);
        }
    }
    glEnd();
    glEnable(GL_LIGHTING);
}

void drawGLWidget::mousePressEvent(QMouseEvent* event)
{
    lastMousePos = event->pos();
    event->accept();
}

void drawGLWidget::mouseMoveEvent(QMouseEvent* event)
{
    const GLfloat dx = GLfloat(event->x() - lastMousePos.x()) / GLfloat(width());
    const GLfloat dy = GLfloat(event->y() - lastMousePos.y()) / GLfloat(height());
    if ((event->buttons() & Qt::LeftButton) && viewMode == "geometryMode") {
        rotX += 180.0f * dy;
        rotY += 180.0f * dx;
        rotZ += 90.0f * dy + 90.0f * dx;
    }
    lastMousePos = event->pos();
    event->accept();
    updateGL();
}

void drawGLWidget::wheelEvent(QWheelEvent* event)
{
    const GLfloat notches = GLfloat(event->angleDelta().y()) / 120.0f;
    if (viewMode == "geometryMode")
        geoZoom += notches;
    else if (viewMode == "fovMode" && pointingMode == pointingModes.at(1))
        eyeOffset[2] += notches / 1000.0f; // one notch: 1 m
    event->accept();
    updateGL();
}

void drawGLWidget::mapTexture_slot(QString imagePath, QString utc)
{
    SpiceDouble et = 0;
    {
        SpiceErrorProbe probe;
        utc2et_c(utc.toLocal8Bit().constData(), &et);
        if (probe.failed())
            return;
    }
    if (!makeViewContextCurrent())
        return;

    // An epoch the kernels do not cover gives no camera to project from: the
    // view keeps its geometry and nothing is mapped.
    SpiceDouble sun[3], earth[3], sc[3], target[3], boresight[3], up[3], angles[3];
    elements.computePos(scName, targetName, et, sun, earth, sc, target);
    if (!elements.lastCallValid())
        return;
    elements.computeAttitude(instId, frameName, et, boresight, up, &angles[0], &angles[1], &angles[2]);
    if (!elements.lastCallValid())
        return;
    copyVector(sunPos, sun);
    copyVector(earthPos, earth);
    copyVector(scPos, sc);
    copyVector(targetPos, target);
    copyVector(scBoresight, boresight);
    copyVector(scUp, up);
    roll = angles[0];
    pitch = angles[1];
    yaw = angles[2];
    turnInstrument();
    copyVector(eye, scPos);
    setVector(eyeCenter, scPos[0] + scBoresight[0], scPos[1] + scBoresight[1], scPos[2] + scBoresight[2]);
    copyVector(eyeUp, instUp);

    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0.5f, 0.5f, 0.0f);
    gluLookAt(eye[0], eye[1], eye[2], eyeCenter[0], eyeCenter[1], eyeCenter[2], eyeUp[0], eyeUp[1], eyeUp[2]);
    qDebug() << eye[0] << eye[1] << eye[2] << eyeCenter[0] << eyeCenter[1] << eyeCenter[2] << eyeUp[0] << eyeUp[1]
             << eyeUp[2];
    targetModel.bindMapImage(imagePath);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void drawGLWidget::clearTexture_slot()
{
    targetModel.setTexture(0);
    updateGL();
}
