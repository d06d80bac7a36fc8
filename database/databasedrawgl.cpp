#include "databasedrawgl.h"

#include <QMouseEvent>
#include <QWheelEvent>

DatabaseDrawGL::DatabaseDrawGL(QWidget* parent) : QGLWidget(parent)
{
}

DatabaseDrawGL::~DatabaseDrawGL() = default;

void DatabaseDrawGL::sendTargetModel_slot(DrawTargetModel* model)
{
    targetModel = model;
}

void DatabaseDrawGL::setSearchRegionMode_slot(bool on)
{
    searchRegionMode = on;
}

void DatabaseDrawGL::sendObservedAreas_slot(QStringList)
{
}

void DatabaseDrawGL::resetRegion_slot()
{
}

void DatabaseDrawGL::mousePressEvent(QMouseEvent* event)
{
    lastPos = event->pos();
}

void DatabaseDrawGL::mouseMoveEvent(QMouseEvent*)
{
}

void DatabaseDrawGL::wheelEvent(QWheelEvent*)
{
}

void DatabaseDrawGL::initializeGL()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
}

void DatabaseDrawGL::resizeGL(int w, int h)
{
    glViewport(0, 0, w, h);
}

void DatabaseDrawGL::paintGL()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
