#ifndef DATABASEDRAWGL_H
#define DATABASEDRAWGL_H

#include <GL/gl.h>

#include <QGLWidget>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector3D>
#include <QVector>

class DrawTargetModel;

// The database window's view of the target shape, where plates are picked to
// search the images that cover them.
class DatabaseDrawGL : public QGLWidget
{
    Q_OBJECT

public:
    explicit DatabaseDrawGL(QWidget* parent = nullptr);
    ~DatabaseDrawGL() override;

signals:
    QMap<int, QString> getPLAndImageMap_signal();
    void sendResultSearchImage_signal(QStringList);
    DrawTargetModel* getTargetModel();

public slots:
    void sendTargetModel_slot(DrawTargetModel* model);
    void setSearchRegionMode_slot(bool on);
    void sendObservedAreas_slot(QStringList plates);
    void resetRegion_slot();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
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
