// Saving the view as an image and taking the epoch of an opened image.
#include "drawglwidget.h"

#include "fitsfile.h"
#include "imagefiles.h"
#include "spiceerrorprobe.h"
#include "warninghtml.h"

#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>

#include <cstdio>

QString drawGLWidget::getfileName() { return saveFileName; }

// Asks for a path; a cancelled dialog gives an empty name and nothing is written, while a failed
// save shows the reason in a warning.
void drawGLWidget::saveImage_slot()
{
    saveFileName = QFileDialog::getSaveFileName(this, tr("Save Screen Image(JPG JPEG PNG BMP TIFF FITS FIT FTS)"),
                                                QDir::homePath(),
                                                screenImageFilter());
    if (saveFileName.isEmpty())
        return;
    QString error;
    if (!saveScreenImage(saveFileName, &error))
        QMessageBox::warning(this, "Can't Save Image File",
                             warningHtml("Can't Save Image File", {"QUILLNOVA2 can't save the Screen Image", error}));
}

bool drawGLWidget::saveScreenImage(const QString& path, QString* error)
{
    // Without a context there is no frame to grab (and grabbing would crash).
    if (!makeViewContextCurrent()) {
        *error = "the view has no OpenGL context";
        return false;
    }
    // Redraws so the grab holds the current frame, then makes the context current again for the
    // viewport query and the grab.
    updateGL();
    makeCurrent();
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // qMax keeps the divisors below at least 1 for a zero-sized widget.
    const int w = qMax(1, width());
    const int h = qMax(1, height());
    // On a display with several device pixels per pixel the frame is that much larger.
    const QImage frame = grabFrameBuffer(true).copy(0, 0, w * (viewport[2] / w), h * (viewport[3] / h));
    const QImage picture =
        frame.scaled(screenImageSide, screenImageSide, Qt::KeepAspectRatio, Qt::FastTransformation);

    if (!isFitsPath(path))
        return writeScreenPicture(path, picture, error);

    std::printf("%d\n", picture.convertToFormat(QImage::Format_RGB32).bitPlaneCount());
    std::fflush(stdout);
    // For FITS output the header needs the spacecraft clock ticks of currentET, so scIdText must
    // parse as an integer id.
    SpiceDouble ticks = 0;
    {
        SpiceErrorProbe probe;
        bool isId = false;
        const SpiceInt scId = scIdText.toInt(&isId);
        if (isId)
            sce2c_c(scId, currentET, &ticks);
        // A "TI_0" the toolkit could not compute would pass for the frame's clock.
        if (!isId || probe.failed()) {
            *error = QString("the spacecraft clock of the frame's epoch cannot be computed (%1)")
                         .arg(isId ? QString::fromLatin1(SpiceErrorProbe::shortMessage())
                                   : QString("no spacecraft is known"));
            return false;
        }
    }
    // Reached only with an integer id and no toolkit error, so ticks holds a computed value.
    return writeScreenFits(path, picture, ticks, error);
}

void drawGLWidget::setReadedfile_slot(QString path)
{
    openedImagePath = path;
    // When an epoch is found it replaces currentET; otherwise the view keeps its epoch and the
    // status line gives the reason.
    const CapturedImageEpoch epoch = capturedImageEpoch(path, scIdText);
    if (epoch.found) {
        currentET = epoch.et;
        showImageTimeStatus(QString());
    } else {
        if (epoch.fitsUnreadable)
            std::printf("Can't open fits file\n");
        showImageTimeStatus("The view keeps its epoch: " + epoch.why);
    }
    updateGL();
}

void drawGLWidget::showImageTimeStatus(const QString& message)
{
    // An empty message clears the status bar without printing; without a QMainWindow ancestor a
    // message is only printed.
    if (!message.isEmpty()) {
        std::printf("%s\n", message.toLocal8Bit().constData());
        std::fflush(stdout);
    }
    auto* mainWindow = qobject_cast<QMainWindow*>(window());
    if (!mainWindow)
        return;
    if (message.isEmpty())
        mainWindow->statusBar()->clearMessage();
    else
        mainWindow->statusBar()->showMessage(message);
}
