// Start-up of the application through its real entry: the window the entry
// shows, the state its constructor leaves, and what start-up prints.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "drawglwidget.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int quillnovaMain(int argc, char* argv[]);

namespace {

struct Seen
{
    bool found = false;
    QString title;
    QSize size, minimumSize, maximumSize;
    bool panelHidden = false;
    bool panelOutside = false;
    QString startText, endText;
    QString modeText;
    bool stateBoxesReadOnly = false;
    double viewStep = -1;
    QString coverageStartText;
    QString screenshot;
    bool screenshotSaved = false;
    // Pixels of the screenshot: in the view above its text, those neither
    // black nor in the centre mark; the mark's yellow; the text's white; and
    // the settings panel's light background.
    int viewStray = -1, markYellow = 0, textWhite = 0, panelLight = 0;
    bool stateBoxesEmpty = false;
};

Seen seen;
QStringList messages;

QStringList warnings;

void collectMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    messages << text;
    if (type == QtWarningMsg || type == QtCriticalMsg)
        warnings << text;
}

QElapsedTimer sinceStart;

// Runs inside the application once its event loop has started, and again
// every 50 ms until the window is mapped and painted (its view's first frame
// empties the state boxes) or 30 s have passed: the checks then fail on what
// the window showed last.
void inspectWindow()
{
    seen = Seen();
    MainWindow* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* mw = qobject_cast<MainWindow*>(w))
            window = mw;
    if (window) {
        seen.found = true;
        seen.title = window->windowTitle();
        seen.size = window->size();
        seen.minimumSize = window->minimumSize();
        seen.maximumSize = window->maximumSize();
        seen.panelHidden = window->ui->drawImageWidget->isHidden();
        seen.panelOutside = window->ui->drawImageWidget->x() >= window->width();
        seen.startText = window->ui->startUTCdateTimeEdit->text();
        seen.endText = window->ui->endUTCdateTimeEdit->text();
        seen.modeText = window->ui->QUILLNOVAModecomboBox->currentText();
        seen.stateBoxesReadOnly =
            window->ui->SCPosXdoubleSpinBox->isReadOnly() && window->ui->SCPosYdoubleSpinBox->isReadOnly() &&
            window->ui->SCPosZdoubleSpinBox->isReadOnly() && window->ui->SCRolldoubleSpinBox->isReadOnly() &&
            window->ui->SCPitchdoubleSpinBox->isReadOnly() && window->ui->SCYawdoubleSpinBox->isReadOnly();
        seen.viewStep = window->ui->GLwidget->timeStep;

        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        const bool mapped = shot.width() >= window->width() && shot.height() >= window->height();
        if (!mapped && sinceStart.elapsed() < 30000) {
            QTimer::singleShot(50, qApp, &inspectWindow);
            return;
        }
        // Without kernels the view shows no scene: black, the yellow centre
        // mark, and its read-out text with no numbers.
        drawGLWidget* view = window->ui->GLwidget;
        const QPoint origin = view->mapTo(window, QPoint(0, 0));
        const QPoint centre = origin + QPoint(view->width() / 2, view->height() / 2);
        seen.viewStray = 0;
        for (int y = origin.y(); y < origin.y() + view->height(); ++y)
            for (int x = origin.x(); x < origin.x() + view->width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                const bool black = qRed(p) == 0 && qGreen(p) == 0 && qBlue(p) == 0;
                if (y >= origin.y() + 400)
                    seen.textWhite += qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) > 150;
                else if (std::abs(x - centre.x()) <= 14 && std::abs(y - centre.y()) <= 14)
                    seen.markYellow += qRed(p) > 100 && qGreen(p) > 100 && qBlue(p) < 60;
                else
                    seen.viewStray += !black;
            }
        for (int y = 40; y < 600; ++y)
            for (int x = 0; x < 330; ++x)
                seen.panelLight += qGray(shot.pixel(x, y)) > 200;
        seen.stateBoxesEmpty = true;
        for (QDoubleSpinBox* box : {window->ui->SCPosXdoubleSpinBox, window->ui->SCPosYdoubleSpinBox,
                                    window->ui->SCPosZdoubleSpinBox, window->ui->SCRolldoubleSpinBox,
                                    window->ui->SCPitchdoubleSpinBox, window->ui->SCYawdoubleSpinBox})
            seen.stateBoxesEmpty = seen.stateBoxesEmpty && box->text().isEmpty();
        const bool painted = seen.markYellow > 20 && seen.textWhite > 200 && seen.panelLight > 330 * 560 / 2
                             && seen.stateBoxesEmpty;
        if (!painted && sinceStart.elapsed() < 30000) {
            QTimer::singleShot(50, qApp, &inspectWindow);
            return;
        }

        QDir().mkpath(QUILL_ARTIFACT_DIR);
        seen.screenshot = QString(QUILL_ARTIFACT_DIR) + "/mainwindow-" + qEnvironmentVariable("TZ", "default")
                              .replace('/', '_') + ".png";
        seen.screenshotSaved = shot.save(seen.screenshot);

        // A coverage given in UTC, as a data-set load gives it, shows unshifted.
        QDateTimeEdit* start = window->ui->startUTCdateTimeEdit;
        const QDateTime coverageStart(QDate(2005, 9, 12), QTime(0, 0, 5), Qt::UTC);
        start->setMaximumDateTime(QDateTime(QDate(2005, 11, 19), QTime(12, 0, 0), Qt::UTC));
        start->setMinimumDateTime(coverageStart);
        start->setDateTime(coverageStart);
        seen.coverageStartText = start->text();
    }
    QApplication::closeAllWindows();
    QApplication::quit();
}

void scheduleInspection()
{
    sinceStart.start();
    QTimer::singleShot(0, qApp, &inspectWindow);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(scheduleInspection)

TEST(Startup, EntryShowsTheMainWindowAsConstructed)
{
    qInstallMessageHandler(collectMessage);

    // The end-time handler reports an end not after the start with "low" on
    // standard output; before any kernel both epochs fail to convert and stay 0.
    std::fflush(stdout);
    const QString capturePath = QDir::temp().filePath(QString("quill-startup-%1.txt").arg(getpid()));
    FILE* capture = std::fopen(capturePath.toLocal8Bit().constData(), "w+");
    ASSERT_NE(capture, nullptr);
    const int savedStdout = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);

    char name[] = "QUILLNOVA2";
    char* argv[] = {name, nullptr};
    const int rc = quillnovaMain(1, argv);

    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    std::fclose(capture);
    qInstallMessageHandler(nullptr);

    QFile out(capturePath);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLocal8Bit(out.readAll()).split('\n');
    out.remove();

    EXPECT_EQ(rc, 0);
    // A save past a file-size limit fails with a message instead of ending
    // the application.
    struct sigaction sizeSignal = {};
    sigaction(SIGXFSZ, nullptr, &sizeSignal);
    EXPECT_EQ(sizeSignal.sa_handler, SIG_IGN);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.title, "QUILLNOVA2");
    EXPECT_EQ(seen.size, QSize(840, 745));
    EXPECT_EQ(seen.minimumSize, QSize(840, 745));
    EXPECT_EQ(seen.maximumSize, QSize(840, 745));
    EXPECT_TRUE(seen.panelHidden);
    EXPECT_TRUE(seen.panelOutside);
    EXPECT_TRUE(seen.stateBoxesReadOnly);
    EXPECT_EQ(seen.modeText, "Get Data from SPICE Kernels");

    // Both editors hold UTC: the start shows the initial epoch itself, the
    // end the earliest time its range allows on that day, whatever the zone.
    EXPECT_EQ(seen.startText, "2000-01-01T00:00:00");
    EXPECT_EQ(seen.endText, "2000-01-01T06:59:59");
    EXPECT_EQ(seen.coverageStartText, "2005-09-12T00:00:05");

    EXPECT_EQ(lines.count("low"), 1) << qPrintable(lines.join(" | "));
    // The handler's times reached the view: the step box's 60 s.
    EXPECT_EQ(seen.viewStep, 60.0);

    // Every signature-string connection is made, and the start prints no Qt
    // warning: a note on a by-name binding (a handler that fits the first of
    // two overloads, an operation the form has no button for, in any window
    // made at the start) reads as a fault to whoever starts the application.
    QStringList unexpected;
    for (const QString& m : messages)
        if (m.contains("QObject::connect") || m.contains("connectSlotsByName"))
            unexpected << m;
    EXPECT_TRUE(unexpected.isEmpty()) << qPrintable(unexpected.join("\n"));
    EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join("\n"));

    EXPECT_TRUE(seen.screenshotSaved) << qPrintable(seen.screenshot);
    EXPECT_EQ(seen.viewStray, 0);
    EXPECT_GT(seen.markYellow, 20);
    EXPECT_GT(seen.textWhite, 200);
    EXPECT_GT(seen.panelLight, 330 * 560 / 2);
    // No epoch has a state yet: the boxes show no number.
    EXPECT_TRUE(seen.stateBoxesEmpty);
}
