// Captured images and screen images through the main window, as a user
// meets them with the real Hayabusa data set: the File and Window menus'
// dialogs answered, the panel beside the view, the view's epoch, the overlay
// and the saved files read back.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "drawglwidget.h"
#include "drawimagewidget.h"

#include "../support/fitstestfiles.h"
#include "../support/hayabusadata.h"
#include "../support/modalanswerer.h"
#include "../support/qtappsuite.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

QString dataFile(const char* relative) { return QString::fromStdString(hayabusa::dataPath(relative)); }

// Both images' kernels, the NIRS addendum included, and the Itokawa model.
QStringList dataSet()
{
    using namespace hayabusa;
    QStringList files;
    for (const char* k : join({bothImages(), {amicaAddendum, nirsAddendum, itokawaObj, itokawaMtl}}))
        files << dataFile(k);
    return files;
}

SpiceDouble utcToEt(const char* utc)
{
    SpiceDouble et = 0;
    utc2et_c(utc, &et);
    return et;
}

// A picture whose top right quarter is pure red and the rest pure blue: only
// that quarter has red to lay over the view, and no half turn or mirror of
// it looks the same.
QImage quarterPicture(int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    QPainter(&picture).fillRect(w / 2, 0, w - w / 2, h / 2, QColor(255, 0, 0));
    return picture;
}

QString writeFitsImage(const QString& path, const char* utc, long side = 64)
{
    EXPECT_EQ(fitstest::writeCapturedImage(path, utc, side), 0) << qPrintable(path);
    return path;
}

class ImageRoad : public QtAppSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A folder name with underscores, as users' folders have.
        folder = dir.filePath("images_2005_09");
        ASSERT_TRUE(QDir().mkpath(folder));
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->loadDataSet(dataSet());
        ASSERT_TRUE(answers.messages.isEmpty()) << qPrintable(answers.messages.join("\n"));
        view = window->ui->GLwidget;
        panel = window->ui->drawImageWidget;
    }

    void TearDown() override { window.reset(); }

    // The Window menu's "&Show_Captured Image" with its dialog answered by `path`.
    void openImage(const QString& path)
    {
        answers.typeNames({path});
        window->ui->actionDraw_Image->trigger();
        QTest::qWait(100);
    }

    // The File menu's "Save Screen Image"; an empty path cancels its dialog.
    void saveScreen(const QString& path)
    {
        answers.typeNames(path.isEmpty() ? QStringList() : QStringList{path});
        window->ui->actionSave_Image->trigger();
    }

    QImage viewFrame()
    {
        view->updateGL();
        return view->grabFrameBuffer();
    }

    QTemporaryDir dir;
    QString folder;
    ModalAnswerer answers;
    std::unique_ptr<MainWindow> window;
    drawGLWidget* view = nullptr;
    DrawImageWidget* panel = nullptr;
};

TEST_F(ImageRoad, PngMovesTheViewToItsClockAndLaysOverTheScene)
{
    // 2392975548 is 2005-09-20T11:07:50.669 UTC by the shared clock kernel,
    // inside the NIRS slices.
    const QString png = folder + "/nirs_2392975548_lvl3.png";
    ASSERT_TRUE(quarterPicture(600, 400).save(png));
    const QImage before = viewFrame();

    openImage(png);
    EXPECT_TRUE(answers.messages.isEmpty()) << qPrintable(answers.messages.join("\n"));
    EXPECT_EQ(answers.fileDialogs.value(0).title, "Open Image");
    EXPECT_EQ(window->size(), QSize(1325, 745));
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->size(), QSize(480, 480));
    EXPECT_EQ(panel->geometry().topLeft(), QPoint(840, 0));
    EXPECT_NEAR(view->currentET, utcToEt("2005-09-20T11:07:50.669"), 1e-3);
    EXPECT_EQ(window->ui->UTCtime->text(), "2005-09-20T11:07:51");
    EXPECT_EQ(view->openedImagePath, png);

    // The panel shows the picture stretched over all of it, upright.
    panel->updateGL();
    const QImage shown = panel->grabFrameBuffer();
    ASSERT_EQ(shown.size(), QSize(480, 480));
    EXPECT_EQ(QColor(shown.pixel(400, 60)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shown.pixel(60, 60)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(shown.pixel(400, 420)), QColor(0, 0, 255));

    // The overlay switch adds the picture's red to the view: full red in the
    // top right quarter, nothing elsewhere.
    const QImage plain = viewFrame();
    EXPECT_NE(plain, before) << "the view did not move to the image's epoch";
    window->ui->actionOverlay_Image->trigger();
    ASSERT_TRUE(window->ui->actionOverlay_Image->isChecked());
    const QImage overlaid = viewFrame();
    for (const QPoint& p : {QPoint(250, 10), QPoint(470, 10), QPoint(470, 230), QPoint(300, 150)}) {
        EXPECT_EQ(qRed(overlaid.pixel(p)), 255) << p.x() << "," << p.y();
        EXPECT_EQ(qGreen(overlaid.pixel(p)), qGreen(plain.pixel(p))) << p.x() << "," << p.y();
        EXPECT_EQ(qBlue(overlaid.pixel(p)), qBlue(plain.pixel(p))) << p.x() << "," << p.y();
    }
    for (const QPoint& p : {QPoint(10, 10), QPoint(230, 230), QPoint(10, 470), QPoint(470, 250), QPoint(240, 400)})
        EXPECT_EQ(overlaid.pixel(p), plain.pixel(p)) << p.x() << "," << p.y();

    QDir().mkpath(QUILL_ARTIFACT_DIR);
    EXPECT_TRUE(window->screen()->grabWindow(window->winId()).save(QString(QUILL_ARTIFACT_DIR) + "/imageroad-png.png"));

    // Saved as PNG and, with the suffix in capitals, as FITS: the same frame.
    const QString savedPng = dir.filePath("screen.png");
    const QString savedFits = dir.filePath("screen.FITS");
    saveScreen(savedPng);
    saveScreen(savedFits);
    EXPECT_TRUE(answers.messages.isEmpty()) << qPrintable(answers.messages.join("\n"));
    EXPECT_EQ(answers.fileDialogs.value(1).title, "Save Screen Image(JPG JPEG PNG BMP TIFF FITS FIT FTS)");
    EXPECT_EQ(view->getfileName(), savedFits);

    const QImage picture(savedPng);
    ASSERT_EQ(picture.size(), QSize(1024, 1024));
    // The 480-pixel frame scaled up: the overlaid quarter is the top right one.
    EXPECT_EQ(qRed(picture.pixel(1000, 20)), 255);
    EXPECT_EQ(picture.pixel(20, 1000), overlaid.pixel(9, 469));

    const fitstest::ReadBack fits = fitstest::readBack(savedFits);
    ASSERT_EQ(fits.status, 0);
    EXPECT_EQ(fits.bitpix, 32);
    EXPECT_EQ(fits.bzero, 2147483648.0);
    EXPECT_EQ(fits.axes[0], 1024);
    EXPECT_EQ(fits.axes[1], 1024);
    SpiceDouble ticks = 0;
    sce2c_c(-130, view->currentET, &ticks);
    EXPECT_GT(ticks, 2147483647.0);
    EXPECT_EQ(fits.ticks, ticks);
    size_t opaque = 0;
    for (unsigned int word : fits.words)
        opaque += (word >> 24) == 0xffu;
    EXPECT_EQ(opaque, fits.words.size());
    // Orientation: FITS row c, column r holds the picture's column c, row r,
    // so the red top right quarter lies in the rows of the upper half and the
    // columns of the lower half.
    EXPECT_EQ((fits.words[900 * 1024 + 20] >> 16) & 0xffu, 255u);
    EXPECT_EQ(fits.words[900 * 1024 + 20], picture.pixel(900, 20));
    size_t same = 0;
    for (int c = 0; c < 1024; ++c)
        for (int r = 0; r < 1024; ++r)
            same += fits.words[size_t(c * 1024 + r)] == picture.pixel(c, r);
    EXPECT_EQ(same, fits.words.size());

    // Closing the panel narrows the window again.
    window->ui->closeImageButton->click();
    EXPECT_EQ(window->size(), QSize(840, 745));
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(ImageRoad, FitsMovesTheViewToItsUtc0)
{
    const QString fits = writeFitsImage(folder + "/amica_frame.fits", "2005-10-13T19:03:00");
    openImage(fits);
    EXPECT_TRUE(answers.messages.isEmpty()) << qPrintable(answers.messages.join("\n"));
    EXPECT_EQ(window->size(), QSize(1325, 745));
    EXPECT_EQ(panel->size(), QSize(480, 480));
    // 19:02:35 UTC that day is ET 182502219.182361 (the AMICA slices' start).
    EXPECT_NEAR(view->currentET, 182502219.182361 + 25.0, 1e-5);
    EXPECT_EQ(window->ui->UTCtime->text(), "2005-10-13T19:03:00");
    EXPECT_FALSE(window->ui->phaselabel->text().isEmpty());
    EXPECT_NE(window->ui->phaselabel->text(), "-");

    // The panel draws the array's first row at the bottom, turned: the rows
    // of the upper half show on the left.
    panel->updateGL();
    const QImage shown = panel->grabFrameBuffer();
    EXPECT_EQ(QColor(shown.pixel(100, 240)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shown.pixel(380, 240)), QColor(0, 0, 255));
    QDir().mkpath(QUILL_ARTIFACT_DIR);
    EXPECT_TRUE(window->screen()->grabWindow(window->winId()).save(QString(QUILL_ARTIFACT_DIR) + "/imageroad-fits.png"));
}

TEST_F(ImageRoad, BadImagesSayWhyAndKeepTheEpoch)
{
    QFile::copy(QString(QUILL_FIXTURES) + "/fits-truncated-data.fits", folder + "/truncated.fits");
    QFile::copy(QString(QUILL_FIXTURES) + "/fits-huge-declared-size.fits", folder + "/huge.fits");
    QFile::copy(QString(QUILL_FIXTURES) + "/fits-gzip-expands-to-1.5GB.fits", folder + "/gzip.fits");
    ASSERT_TRUE(quarterPicture(40, 40).save(folder + "/noclockfield.png"));
    ASSERT_TRUE(quarterPicture(40, 40).save(folder + "/nirs_notaclock_x.png"));
    writeFitsImage(folder + "/noutc.fits", nullptr);
    writeFitsImage(folder + "/wide.fits", "2005-10-13T19:03:00", 1025);
    {
        // A PNG cut short after its header.
        QByteArray png;
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && quarterPicture(40, 40).save(&buffer, "PNG"));
        QFile cut(folder + "/nirs_2392975548_cut.png");
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        ASSERT_EQ(cut.write(png.left(40)), 40);
    }

    const struct
    {
        QString path;
        // Either the panel cannot read it (the warning) or the view cannot
        // find its epoch (the status bar says why).
        bool unreadable;
        const char* why;
    } cases[] = {
        {folder + "/truncated.fits", true, "error reading"},
        {folder + "/huge.fits", true, "the image is 100000 x 100000 pixels"},
        {folder + "/gzip.fits", true, "the file is not plain FITS"},
        {folder + "/wide.fits", true, "the image is 1025 x 1025 pixels"},
        {folder + "/nirs_2392975548_cut.png", true, "Unable to read image data"},
        {folder + "/noutc.fits", false, "UTC_0"},
        {folder + "/noclockfield.png", false, "no spacecraft-clock field"},
        {folder + "/nirs_notaclock_x.png", false, "notaclock"},
    };
    const SpiceDouble epoch = view->currentET;
    const QString label = window->ui->UTCtime->text();
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        answers.messages.clear();
        window->statusBar()->clearMessage();
        openImage(c.path);
        EXPECT_EQ(view->currentET, epoch);
        EXPECT_EQ(window->ui->UTCtime->text(), label);
        EXPECT_EQ(window->size(), QSize(1325, 745));
        if (c.unreadable) {
            ASSERT_EQ(answers.messages.size(), 1);
            // The warning names the file and says why, as the panel found it.
            const QString& said = answers.messages[0];
            EXPECT_TRUE(said.startsWith("Can't Load Image File |")) << qPrintable(said);
            EXPECT_TRUE(said.contains("<p>" + c.path.toHtmlEscaped() + ": " + c.why)) << qPrintable(said);
            EXPECT_FALSE(said.contains("maybe broken")) << qPrintable(said);
        } else {
            EXPECT_TRUE(answers.messages.isEmpty()) << qPrintable(answers.messages.join("\n"));
            const QString status = window->statusBar()->currentMessage();
            EXPECT_TRUE(status.contains("keeps its epoch") && status.contains(c.why)) << qPrintable(status);
        }
    }

    // A file gone between the dialog and the read (the dialog itself takes
    // only files that exist): the panel reports it unread.
    emit window->openImage_signal(folder + "/gone.png");
    EXPECT_EQ(window->imageOpened, 0);

    // A picture larger than the panel is no fault: it is shown stretched.
    const QString big = folder + "/nirs_2392975548_big.png";
    ASSERT_TRUE(quarterPicture(2000, 1200).save(big));
    answers.messages.clear();
    openImage(big);
    EXPECT_TRUE(answers.messages.isEmpty()) << qPrintable(answers.messages.join("\n"));
    EXPECT_NEAR(view->currentET, utcToEt("2005-09-20T11:07:50.669"), 1e-3);
    EXPECT_TRUE(window->statusBar()->currentMessage().isEmpty()) << qPrintable(window->statusBar()->currentMessage());
    panel->updateGL();
    const QImage shown = panel->grabFrameBuffer();
    EXPECT_EQ(QColor(shown.pixel(470, 10)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shown.pixel(10, 470)), QColor(0, 0, 255));

    // A good image afterwards still moves the view.
    openImage(writeFitsImage(folder + "/good.fits", "2005-10-13T19:03:00"));
    EXPECT_NEAR(view->currentET, 182502219.182361 + 25.0, 1e-5);

    // Cancelling the dialog changes nothing.
    answers.typeNames({});
    const int asked = int(answers.fileDialogs.size());
    window->ui->actionDraw_Image->trigger();
    EXPECT_EQ(answers.fileDialogs.size(), asked + 1);
    EXPECT_NEAR(view->currentET, 182502219.182361 + 25.0, 1e-5);
}

TEST_F(ImageRoad, FailedSavesSayWhyAndCancelWritesNothing)
{
    saveScreen(QString());
    EXPECT_TRUE(view->getfileName().isEmpty());
    EXPECT_TRUE(answers.messages.isEmpty()) << qPrintable(answers.messages.join("\n"));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    for (const QString& bad : {folder + "/screen.xyz", folder + "/gone/screen.fits", folder + "/gone/screen.png"}) {
        SCOPED_TRACE(qPrintable(bad));
        answers.messages.clear();
        saveScreen(bad);
        ASSERT_EQ(answers.messages.size(), 1);
        EXPECT_TRUE(answers.messages[0].startsWith("Can't Save Image File |")) << qPrintable(answers.messages[0]);
        EXPECT_FALSE(QFile::exists(bad));
    }

    // Without a spacecraft there is no clock for "TI_0": no FITS is written
    // rather than one whose time is made up; a PNG still is.
    view->scIdText.clear();
    answers.messages.clear();
    saveScreen(folder + "/noclock.fits");
    ASSERT_EQ(answers.messages.size(), 1);
    EXPECT_TRUE(answers.messages[0].contains("spacecraft clock")) << qPrintable(answers.messages[0]);
    EXPECT_FALSE(QFile::exists(folder + "/noclock.fits"));
    saveScreen(folder + "/noclock.png");
    EXPECT_EQ(QImage(folder + "/noclock.png").size(), QSize(1024, 1024));
}

} // namespace

namespace {

TEST_F(ImageRoad, DataRequestsSendTheShownEpochWhenTheLabelCannotBeRead)
{
    // The data-entry windows ask for the shown epoch; a label the toolkit
    // cannot read (the form's "0000-00-00T00:00:00" before any frame) gives
    // the epoch of the last frame drawn, never an unset one.
    openImage(writeFitsImage(folder + "/amica_frame.fits", "2005-10-13T19:03:00"));
    const SpiceDouble shown = 182502219.182361 + 25.0;
    ASSERT_NEAR(view->currentET, shown, 1e-5);
    QList<SpiceDouble> sent;
    QObject::connect(window.get(), &MainWindow::sendSPKData_signal,
                     [&sent](SpiceDouble et, SpiceDouble, SpiceDouble, SpiceDouble) { sent << et; });
    QObject::connect(window.get(), &MainWindow::sendCKData_signal,
                     [&sent](SpiceDouble et, SpiceDouble, SpiceDouble, SpiceDouble) { sent << et; });
    window->ui->UTCtime->setText("0000-00-00T00:00:00");
    window->getSPKData_slot();
    window->getCKData_slot();
    // A readable label is taken as it stands: 19:13:30 is 630 s later.
    window->ui->UTCtime->setText("2005-10-13T19:13:30");
    window->getSPKData_slot();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_NEAR(sent[0], shown, 1e-5);
    EXPECT_NEAR(sent[1], shown, 1e-5);
    EXPECT_NEAR(sent[2], shown + 630.0, 1e-5);
}

} // namespace
