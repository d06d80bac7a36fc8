#ifndef DRAWIMAGEWIDGET_H
#define DRAWIMAGEWIDGET_H

#include <GL/gl.h>

#include <QGLWidget>
#include <QImage>
#include <QString>
#include <QVector>

#include "capturedimage.h"

// The panel beside the observation view that shows a captured image and, after
// every paint, hands its own frame to the view for the overlay.
class DrawImageWidget : public QGLWidget
{
    Q_OBJECT

public:
    explicit DrawImageWidget(QWidget* parent = nullptr);
    ~DrawImageWidget() override;

    void sendReadImageData();

    QString kind() const { return imageKind; }
    bool opened() const { return isOpened != 0; }
    // Why the last file could not be read; empty when it was.
    QString failure() const { return unreadReason; }

signals:
    void isOpenedImageFile_signal(GLboolean opened);
    void loadcontorImage_signal(QImage image, QString kind);

public slots:
    void openImage_slot(QString path);

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    QImage image;
    QImage readBackImage;
    QString imageKind;
    CapturedFitsPicture fits;
    unsigned char isOpened = 0;
    QString unreadReason;
};

#endif
