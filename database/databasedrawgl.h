#ifndef DATABASEDRAWGL_H
#define DATABASEDRAWGL_H

#include <GL/gl.h>

#include <QGLWidget>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector3D>
#include <QVector>

#include "plateimagemap.h"

class DrawTargetModel;

// The name of the nearest hit of a selection-mode pick: the record with the
// smallest minimum depth (compared as unsigned words, the earliest of equals),
// or 0 when nothing was hit or the records overflowed (hits <= 0). Every
// record holds one name: count, minimum depth, maximum depth, name.
GLuint nearestSelectionHit(GLint hits, const GLuint* buffer);

// The database window's view of the target shape, where plates are picked to
// search the images that cover them. Triangle k of the borrowed model is
// plate k + 1 of the project's DSK.
class DatabaseDrawGL : public QGLWidget
{
    Q_OBJECT

public:
    explicit DatabaseDrawGL(QWidget* parent = nullptr);
    ~DatabaseDrawGL() override;

signals:
    PlateImageMap getPLAndImageMap_signal();
    void sendResultSearchImage_signal(QStringList);
    DrawTargetModel* getTargetModel();

public slots:
    void sendTargetModel_slot(DrawTargetModel* model);
    void setSearchRegionMode_slot(bool on);
    void sendObservedAreas_slot(QStringList plates);
    void resetRegion_slot();
    // Searches the picked region again (the window's map has come).
    void repeatSearch_slot();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    // The mode makes no difference: the plate names are loaded whether the
    // model is rendered or selected.
    void drawTarget(unsigned int mode);
    void setTargetDefaultColor();
    void mousePicking(float x, float y, float width, float height);
    void selectHits(int hits, unsigned int* buffer);
    void searchImageFromPolygon(QVector<int> plates);

    QVector<int> selectedPolygons;
    float rotationX = 0;
    float rotationY = 0;
    float zoom = 0;
    QPoint lastPos;
    DrawTargetModel* targetModel = nullptr;
    bool searchRegionMode = false;
    QVector<QVector3D> polygonColors;
};

#endif
