/*
 * Shows the borrowed target model in a GL widget and lets the user pick plates with OpenGL
 * selection mode. Each triangle is drawn under the name k + 1, so the nearest hit of a pick is a
 * plate number. A picked plate is coloured, appended to selectedPolygons, and the images for the
 * whole picked region come from the PlateImageMap that getPLAndImageMap_signal returns and go out
 * through sendResultSearchImage_signal. polygonColors holds one colour per triangle and is
 * refilled whenever a model arrives or the region is reset. Outside search-region mode, a drag
 * turns the model and the wheel moves the eye.
 */
#include "databasedrawgl.h"

#include "drawTargetModel.h"

#include <GL/glu.h>

#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// At four words a record, 64 hits fit; more overflow the buffer, glRenderMode then returns a
// negative count, and the pick finds nothing.
constexpr int selectBufferWords = 256;
constexpr int wordsPerHitRecord = 4;
const QVector3D pickedColor(0, 0, 1);
const QVector3D observedColor(1, 0, 0);

} // namespace

GLuint nearestSelectionHit(GLint hits, const GLuint* buffer)
{
    if (hits <= 0)
        return 0;
    const GLuint* nearest = buffer;
    for (GLint i = 1; i < hits; ++i) {
        // Records lie at a fixed stride because drawTarget keeps exactly one name on the stack.
        const GLuint* record = buffer + i * wordsPerHitRecord;
        if (record[1] < nearest[1])
            nearest = record;
    }
    return nearest[3];
}

DatabaseDrawGL::DatabaseDrawGL(QWidget* parent) : QGLWidget(parent)
{
}

DatabaseDrawGL::~DatabaseDrawGL() = default;

void DatabaseDrawGL::sendTargetModel_slot(DrawTargetModel* model)
{
    // The model is not owned here; the colours are rebuilt for its triangle count.
    targetModel = model;
    setTargetDefaultColor();
    updateGL();
}

void DatabaseDrawGL::setSearchRegionMode_slot(bool on)
{
    searchRegionMode = on;
}

void DatabaseDrawGL::sendObservedAreas_slot(QStringList plates)
{
    for (const QString& text : plates) {
        // Text that is not a number gives 0, which the range check drops; "12" colours triangle
        // 11.
        const int plate = text.toInt(nullptr, 10);
        if (plate >= 1 && plate <= polygonColors.size())
            polygonColors[plate - 1] = observedColor;
    }
    updateGL();
}

void DatabaseDrawGL::resetRegion_slot()
{
    setTargetDefaultColor();
    // The search result already sent is not withdrawn here.
    selectedPolygons.clear();
    updateGL();
}

void DatabaseDrawGL::repeatSearch_slot()
{
    if (!selectedPolygons.isEmpty())
        searchImageFromPolygon(selectedPolygons);
}

void DatabaseDrawGL::setTargetDefaultColor()
{
    polygonColors.clear();
    if (!targetModel)
        return;
    const QVector4D& color = targetModel->model.defaultColor;
    // One colour per triangle (three vertices each); the default colour's alpha is dropped.
    polygonColors.fill(color.toVector3D(), targetModel->model.vertices.size() / 3);
}

void DatabaseDrawGL::mousePressEvent(QMouseEvent* event)
{
    lastPos = event->pos();
    if (searchRegionMode)
        mousePicking(event->x(), event->y(), 1, 1);
}

void DatabaseDrawGL::mouseMoveEvent(QMouseEvent* event)
{
    // Moves with no button held leave lastPos at the press, so the next drag is measured from
    // there.
    if (event->buttons() == Qt::NoButton)
        return;
    // Offsets as fractions of the widget, so the turn does not depend on its size in pixels.
    const float dx = float(event->x() - lastPos.x()) / width();
    const float dy = float(event->y() - lastPos.y()) / height();
    lastPos = event->pos();
    if (searchRegionMode) {
        // In search mode a drag picks each plate the pointer passes over.
        mousePicking(event->x(), event->y(), 1, 1);
    } else {
        // A drag across the whole widget turns the model by half a turn.
        rotationX += 180 * dy;
        rotationY += 180 * dx;
    }
    updateGL();
}

void DatabaseDrawGL::wheelEvent(QWheelEvent* event)
{
    // One standard notch (120 eighths of a degree) moves the eye one unit.
    if (!searchRegionMode)
        zoom += event->angleDelta().y() / 120.0f;
    updateGL();
}

void DatabaseDrawGL::initializeGL()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_NORMALIZE);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_FASTEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

void DatabaseDrawGL::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A zero height would divide by zero; the aspect then falls back to 1.
    gluPerspective(30.0, h > 0 ? double(w) / h : 1.0, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
}

void DatabaseDrawGL::paintGL()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The eye sits zoom + 1 units out on the z axis; zoom 0 leaves it one unit from the centre.
    gluLookAt(0.0, 0.0, zoom + 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    glEnable(GL_DEPTH_TEST);
    glRotatef(rotationX, 1.0f, 0.0f, 0.0f);
    glRotatef(rotationY, 0.0f, 1.0f, 0.0f);
    drawTarget(GL_RENDER);
    glDisable(GL_DEPTH_TEST);
}

void DatabaseDrawGL::drawTarget(unsigned int)
{
    if (!targetModel)
        return;
    const QVector<QVector4D>& vertices = targetModel->model.vertices;
    const QVector<QVector3D>& normals = targetModel->model.normals;
    const QVector3D fallback = targetModel->model.defaultColor.toVector3D();
    // A trailing partial triangle is never drawn: with 7 vertices only k = 0 and 1 pass.
    for (int k = 0; 3 * k + 2 < vertices.size(); ++k) {
        // Names start at 1 so that 0 stays free for "no hit"; glLoadName is only allowed outside
        // glBegin/glEnd.
        glLoadName(GLuint(k + 1));
        glBegin(GL_TRIANGLES);
        // The model may have grown since it was handed over; the colours
        // cover the triangles of that moment.
        const QVector3D& c = k < polygonColors.size() ? polygonColors.at(k) : fallback;
        glColor3f(c.x(), c.y(), c.z());
        for (int i = 3 * k; i < 3 * k + 3; ++i) {
            // Where normals run short, the last normal given stays in effect.
            if (i < normals.size())
                glNormal3f(normals.at(i).x(), normals.at(i).y(), normals.at(i).z());
            glVertex3f(vertices.at(i).x(), vertices.at(i).y(), vertices.at(i).z());
        }
        glEnd();
    }
}

void DatabaseDrawGL::mousePicking(float x, float y, float width, float height)
{
    // The mouse handlers pick outside a paint, where no context is current.
    makeCurrent();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLuint buffer[selectBufferWords] = {};
    glSelectBuffer(selectBufferWords, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    // The stack needs one entry for glLoadName to replace.
    glPushName(0);

    glMatrixMode(GL_PROJECTION);
    // Saved so that the paint's projection is back after the pick.
    glPushMatrix();
    glLoadIdentity();
    // Qt counts y down and GL counts it up: in a 480-pixel-high viewport a click at y = 10 picks
    // at 470.
    gluPickMatrix(x, viewport[3] - y, width, height, viewport);
    // The same perspective as resizeGL, so the pick region matches what is on screen.
    gluPerspective(30.0, viewport[3] > 0 ? double(viewport[2]) / viewport[3] : 1.0, 0.1, 100.0);
    // The modelview is not reloaded: the pick uses the eye and rotations the last paint left.
    glMatrixMode(GL_MODELVIEW);
    drawTarget(GL_SELECT);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    const GLint hits = glRenderMode(GL_RENDER);
    selectHits(hits, buffer);
    updateGL();
}

void DatabaseDrawGL::selectHits(int hits, unsigned int* buffer)
{
    const GLuint plate = nearestSelectionHit(hits, buffer);
    // A pick that hits nothing leaves the region and the listed images as
    // they were.
    if (plate == 0)
        return;
    selectedPolygons.append(int(plate));
    // A model that grew after the colours were made can yield plates beyond them.
    if (int(plate) <= polygonColors.size())
        polygonColors[int(plate) - 1] = pickedColor;
    searchImageFromPolygon(selectedPolygons);
}

void DatabaseDrawGL::searchImageFromPolygon(QVector<int> plates)
{
    // The value is whatever the connected slot returns.
    const PlateImageMap imageLists = emit getPLAndImageMap_signal();
    emit sendResultSearchImage_signal(imageLists.imagesCovering(plates));
}
