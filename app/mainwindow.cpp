#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "cksetfiledialog.h"
#include "inputandmakeckkernelwindow.h"
#include "inputandmakespkkernelwindow.h"
#include "instrumentonscmainwindow.h"
#include "kernelmainwindow.h"
#include "observationdatamanagementdbmainwindow.h"
#include "spksetfiledialog.h"

#include <QDate>
#include <QMessageBox>
#include <QTextCodec>
#include <QTime>

namespace {

// "yyyy-mm-ddThh:mm:ss" as a UTC date-time. The editors run in UTC, so the
// value must not pass through local time on its way in.
QDateTime utcDateTimeFromText(const QString& text)
{
    const QStringList dateAndTime = text.split("T");
    const QStringList ymd = dateAndTime.value(0).split("-");
    const QDate date(ymd.value(0).toInt(), ymd.value(1).toInt(), ymd.value(2).toInt());
    const QTime time = QTime::fromString(dateAndTime.value(1), "hh:mm:ss");
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    kernelWindow = new KernelMainWindow();
    dbWindow = new ObservationDataManagementDBMainWindow();
    spkSetFileDialog = new SPKSetFileDialog();
    ckSetFileDialog = new CKSetFileDialog();
    instrumentWindow = new instrumentonSCMainWindow();
    spkInputWindow = new InputAndMakeSPKKernelWindow();
    ckInputWindow = new InputAndMakeCKKernelWindow();

    ui->setupUi(this);

    ui->drawImageWidget->hide();
    setFixedSize(840, 745);

    ui->SCPosXdoubleSpinBox->setReadOnly(true);
    ui->SCPosYdoubleSpinBox->setReadOnly(true);
    ui->SCPosZdoubleSpinBox->setReadOnly(true);
    ui->SCRolldoubleSpinBox->setReadOnly(true);
    ui->SCPitchdoubleSpinBox->setReadOnly(true);
    ui->SCYawdoubleSpinBox->setReadOnly(true);

    ui->label->setFocus();

    // From here on a failing toolkit call neither prints nor ends the process;
    // callers that must know use a SpiceErrorProbe.
    char action[] = "IGNORE";
    erract_c("SET", 0, action);

    instId = -130102;
    instName = "HAYABUSA_AMICA";
    scName = "HAYABUSA";
    frameName = "HAYABUSA_HP";
    pointingMode = "ReadingKernel";

    shiftJisCodec = QTextCodec::codecForName("ShiftJIS");

    instIdRegExp.setPattern("NAIF_INSTRUMENT_ID");
    scNameRegExp.setPattern("SPACECRAFT_NAME");

    isChangeVal = 0;
    isAnimating = 0;
    autoRecordCK = 0;
    autoRecordSPK = 0;
    imageOpened = 1;
    spkDataFileName.clear();
    ckDataFileName.clear();
    startET = 0;
    endET = 0;
    coverageEndET = 0;
    coverageStartET = 1e301;

    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    connectWindows();

    coveragePicture = "YYYY-MM-DDTHR:MN:SC ::UTC";
    startUTC = "2000-01-01T00:00:00";

    // The end editor's range starts later on that day, so it takes its earliest
    // time and its change handler runs once, before any kernel is loaded.
    const QDateTime start = utcDateTimeFromText(startUTC);
    ui->startUTCdateTimeEdit->setDateTime(start);
    ui->startUTCdateTimeEdit->setDisplayFormat("yyyy-MM-ddThh:mm:ss");
    ui->endUTCdateTimeEdit->setDateTime(start);
    ui->endUTCdateTimeEdit->setDisplayFormat("yyyy-MM-ddThh:mm:ss");
}

MainWindow::~MainWindow()
{
    // The secondary windows have no parent and live until the process ends.
    delete ui;
}

void MainWindow::connectWindows()
{
    connect(&mkspkProcess, SIGNAL(finished(int,QProcess::ExitStatus)), this,
            SLOT(MKSPKfinished(int,QProcess::ExitStatus)));
    connect(&mkspkProcess, SIGNAL(error(QProcess::ProcessError)), this, SLOT(MKSPKerror(QProcess::ProcessError)));
    connect(&mkspkProcess, SIGNAL(readyReadStandardOutput()), this, SLOT(MKSPKreadyReadStandardOutput()));
    connect(&mkspkProcess, SIGNAL(readyReadStandardError()), this, SLOT(MKSPKreadyReadStandardError()));
    connect(&msopckProcess, SIGNAL(finished(int,QProcess::ExitStatus)), this,
            SLOT(MSOPCKfinished(int,QProcess::ExitStatus)));
    connect(&msopckProcess, SIGNAL(error(QProcess::ProcessError)), this,
            SLOT(MSOPCKerror(QProcess::ProcessError)));
    connect(&msopckProcess, SIGNAL(readyReadStandardOutput()), this, SLOT(MSOPCKreadyReadStandardOutput()));
    connect(&msopckProcess, SIGNAL(readyReadStandardError()), this, SLOT(MSOPCKreadyReadStandardError()));
    connect(&removeProcess, SIGNAL(finished(int,QProcess::ExitStatus)), this,
            SLOT(RemoveFilefinished(int,QProcess::ExitStatus)));
    connect(&removeProcess, SIGNAL(error(QProcess::ProcessError)), this,
            SLOT(RemoveFileerror(QProcess::ProcessError)));
    connect(&removeProcess, SIGNAL(readyReadStandardOutput()), this, SLOT(RemoveFilereadyReadStandardOutput()));
    connect(&removeProcess, SIGNAL(readyReadStandardError()), this, SLOT(RemoveFilereadyReadStandardError()));

    connect(this, SIGNAL(setKernelList_signal(QStringList)), kernelWindow, SLOT(setKernelList_slot(QStringList)));
    connect(ui->GLwidget, SIGNAL(setInstrumentsParameters_signal(QString,QString,QString,QString,QString,QColor)),
            instrumentWindow, SLOT(setInstrumentsParameters_slot(QString,QString,QString,QString,QString,QColor)));
    connect(this, SIGNAL(setSPKParam_signal(QString,QString,QString)), spkSetFileDialog,
            SLOT(setSPKParam_slot(QString,QString,QString)));
    connect(this, SIGNAL(setCKParam_signal(QString,SpiceInt)), ckSetFileDialog,
            SLOT(setCKParam_slot(QString,SpiceInt)));
    connect(kernelWindow, SIGNAL(setLSKFile_signal(QString)), spkSetFileDialog, SLOT(setLSKFile_slot(QString)));
    connect(kernelWindow, SIGNAL(setLSKFile_signal(QString)), ckSetFileDialog, SLOT(setLSKFile_slot(QString)));
    connect(kernelWindow, SIGNAL(setSCLKFile_signal(QString)), ckSetFileDialog, SLOT(setSCLKFile_slot(QString)));
    connect(kernelWindow, SIGNAL(setFKFile_signal(QString)), spkSetFileDialog, SLOT(setFKFile_slot(QString)));
    connect(kernelWindow, SIGNAL(setFKFile_signal(QString)), ckSetFileDialog, SLOT(setFKFile_slot(QString)));
    connect(this, SIGNAL(setInputDataFileName_signal(QString)), spkSetFileDialog,
            SLOT(setInputDataFileName_slot(QString)));
    connect(this, SIGNAL(setSPKParam_signal(QString,QString,QString)), spkInputWindow,
            SLOT(setSPKParam_slot(QString,QString,QString)));
    connect(this, SIGNAL(setCKParam_signal(QString,SpiceInt)), ckInputWindow,
            SLOT(setCKParam_slot(QString,SpiceInt)));
    connect(kernelWindow, SIGNAL(setFKFile_signal(QString)), spkInputWindow, SLOT(setFKFile_slot(QString)));
    connect(kernelWindow, SIGNAL(setLSKFile_signal(QString)), spkInputWindow, SLOT(setLSKFile_slot(QString)));
    connect(kernelWindow, SIGNAL(setFKFile_signal(QString)), ckInputWindow, SLOT(setFKFile_slot(QString)));
    connect(kernelWindow, SIGNAL(setLSKFile_signal(QString)), ckInputWindow, SLOT(setLSKFile_slot(QString)));
    connect(kernelWindow, SIGNAL(setSCLKFile_signal(QString)), ckInputWindow, SLOT(setSCLKFile_slot(QString)));
    connect(spkInputWindow, SIGNAL(getSPKData_signal()), this, SLOT(getSPKData_slot()));
    connect(ckInputWindow, SIGNAL(getCKData_signal()), this, SLOT(getCKData_slot()));
    connect(this, SIGNAL(sendSPKData_signal(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)), spkInputWindow,
            SLOT(sendSPKData_slot(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)));
    connect(this, SIGNAL(sendCKData_signal(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)), ckInputWindow,
            SLOT(sendCKData_slot(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)));
    connect(this, SIGNAL(draw_NIRS_LINE_signal(bool)), ui->GLwidget, SLOT(draw_NIRS_LINE_slot(bool)));
    connect(this, SIGNAL(draw_LIDAR_LINE_signal(bool)), ui->GLwidget, SLOT(draw_LIDAR_LINE_slot(bool)));
    connect(dbWindow, SIGNAL(getSCName_signal()), this, SLOT(getSCName_slot()));
    connect(dbWindow, SIGNAL(getSCID_singal()), this, SLOT(getSCID_slot()));
    connect(dbWindow, SIGNAL(getSCFrame_signal()), this, SLOT(getSCFrame_slot()));
    connect(dbWindow, SIGNAL(getTargetName_signal()), this, SLOT(getTargetName_slot()));
    connect(dbWindow, SIGNAL(getTargetID_signal()), this, SLOT(getTargetID_slot()));
    connect(dbWindow, SIGNAL(getBodyFixed_signal()), this, SLOT(getBodyFixed_slot()));
    connect(this, SIGNAL(setFOVLength_signal(GLfloat)), ui->GLwidget, SLOT(setFOVLength_slot(GLfloat)));
    connect(this, SIGNAL(openDBWindow_signal(QString)), dbWindow, SLOT(openDBWindow_slot(QString)));
    connect(this, SIGNAL(sendLoadKernels_signal(QStringList)), dbWindow, SLOT(sendLoadKernels_slot(QStringList)));
    connect(dbWindow, SIGNAL(getTargetModel_signal()), ui->GLwidget, SLOT(getTargetModel_slot()));
    connect(ui->GLwidget, SIGNAL(setWindowPos_signal(SpiceDouble,SpiceDouble,SpiceDouble)), this,
            SLOT(setWindowBoresight_slot(SpiceDouble,SpiceDouble,SpiceDouble)));
    connect(instrumentWindow, SIGNAL(setIsDrawFootprint_signal(QString,SpiceBoolean)), ui->GLwidget,
            SLOT(setIsDrawFootprint_signal(QString,SpiceBoolean)));
    connect(spkInputWindow, SIGNAL(isAutoRecordSPK_signal(SpiceBoolean)), this,
            SLOT(isAutoRecordSPK_slot(SpiceBoolean)));
    connect(ckInputWindow, SIGNAL(isAutoRecordCK_signal(SpiceBoolean)), this,
            SLOT(isAutoRecordCK_slot(SpiceBoolean)));
}

void MainWindow::on_action_Quit_triggered()
{
    close();
}

void MainWindow::on_action_About_triggered()
{
    QMessageBox::about(this, tr("About QUILLNOVA2"),
                       "<h2 align=\"center\">QUILLNOVA2</h2>"
                       "<p>Simulation and review of remote-sensing observations of an asteroid by a "
                       "spacecraft: SPICE geometry, footprints and shadows of the instruments, and an "
                       "observation database.</p>");
}

void MainWindow::on_actionAbout_Qt_triggered()
{
    QMessageBox::aboutQt(this, "About Qt");
}

void MainWindow::on_action_Read_Kernels_triggered()
{
    readDataSet();
}

void MainWindow::readDataSet()
{
    // The data-set load (file choice, kernels, spacecraft, instruments,
    // target and coverage) is not built yet: the action does nothing.
}
