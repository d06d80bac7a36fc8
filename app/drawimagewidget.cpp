/*
 * Shows a captured image in a GL panel. openImage_slot reads either a FITS capture or any format
 * QImageReader knows, records whether it opened and why not, reports that through
 * isOpenedImageFile_signal, and asks for a repaint. paintGL draws whichever store imageKind points
 * to, scaled to fill the widget. It then reads the framebuffer back into an image, which it sends
 * with the kind on every paint, whether or not anything was drawn.
 */
#include "drawimagewidget.h"

#include <QFileInfo>
#include <QImageReader>

#include <cstdio>

DrawImageWidget::DrawImageWidget(QWidget* parent) : QGLWidget(parent)
{
}

DrawImageWidget::~DrawImageWidget() = default;

void DrawImageWidget::sendReadImageData()
{
}

void DrawImageWidget::openImage_slot(QString path)
{
    isOpened = 1;
    unreadReason.clear();
    // The branch taken sets imageKind, and paintGL uses that alone to choose between image and
    // fits, so a failed read of either kind still decides the store that gets drawn.
    if (!isFitsPath(path)) {
        imageKind = "nonFITS";
        // QImage::load, with the reader's word on why it failed.
        QImageReader reader(path);
        image = reader.read();
        if (image.isNull()) {
            // Kept for failure(); isOpened drops to 0 so opened() reports false and the signal
            // carries 0.
            unreadReason = reader.errorString();
            isOpened = 0;
        }
        emit isOpenedImageFile_signal(isOpened);
    } else {
        imageKind = "FITS";
        if (!readCapturedFits(path, fits, &unreadReason)) {
            std::printf("Can't open fits file\n%s: %s\n", path.toUtf8().constData(), unreadReason.toUtf8().constData());
            std::fflush(stdout);
            isOpened = 0;
        }
        emit isOpenedImageFile_signal(isOpened);
    }
    updateGL();
}

void DrawImageWidget::initializeGL()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glViewport(0, 0, width(), height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.006144, 0.006144, -0.006144, 0.006144, 0.0001204711614, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void DrawImageWidget::paintGL()
{
    if (isOpened == 0) {
        std::printf("error\n");
        std::fflush(stdout);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int w = qMax(1, width());
    const int h = qMax(1, height());
    // Ratio of the viewport to the widget's logical size; a viewport of 1680 over a widget of 840
    // gives 2, and an integer quotient of 0 is raised to 1.
    const int sx = qMax(1, viewport[2] / w);
    const int sy = qMax(1, viewport[3] / h);

    if (imageKind != "FITS") {
        if (!image.isNull()) {
            const QImage gl = QGLWidget::convertToGLFormat(image);
            // The zoom stretches the image over w*sx by h*sy pixels: a 420-wide image in an
            // 840-wide widget with sx 1 gets a zoom of 2.
            glPixelZoom(GLfloat(double(w) / gl.width() * sx), GLfloat(double(h) / gl.height() * sy));
            glDrawPixels(gl.width(), gl.height(), GL_RGBA, GL_UNSIGNED_BYTE, gl.constBits());
        }
    } else if (!fits.pixels.isEmpty()) {
        glPixelZoom(GLfloat(double(w) / fits.columns * sx), GLfloat(double(h) / fits.rows * sy));
        // FITS rows lie stride pixels apart rather than columns; the row length goes back to 0
        // afterwards so later pixel transfers read tightly packed rows.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, CapturedFitsPicture::stride);
        glDrawPixels(fits.columns, fits.rows, GL_BGRA, GL_UNSIGNED_BYTE, fits.pixels.constData());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    readBackImage = QImage(w * sx, h * sy, QImage::Format_ARGB32_Premultiplied);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w * sx, h * sy, GL_RGBA, GL_UNSIGNED_BYTE, readBackImage.bits());
    // GL returns rows bottom-up in RGBA order; swapping red and blue and flipping vertically turns
    // them into a top-down QImage.
    readBackImage = readBackImage.rgbSwapped().mirrored(false, true);
    emit loadcontorImage_signal(readBackImage, imageKind);
}
