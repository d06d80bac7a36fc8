/*
 * Builds the main window, creates its secondary windows and wires signals between them, the
 * observation view and three helper processes. A data set load goes through DataSetLoader: the
 * loader does all its toolkit work first, then readDataSet or loadDataSet replay its events in
 * order through replayLoadEvent. replayLoadEvent turns each event kind into a widget change or a
 * signal. setTimeRange applies a coverage event to the two epoch editors, whose change handlers
 * send epochs to the view. loadState outlives every loader and is given the current scName and
 * frameName before each load.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "cksetfiledialog.h"
#include "inputandmakeckkernelwindow.h"
#include "inputandmakespkkernelwindow.h"
#include "instrumentonscmainwindow.h"
#include "kernelmainwindow.h"
#include "observationdatamanagementdbmainwindow.h"
#include "spksetfiledialog.h"
#include "statusnote.h"
#include "slotbinding.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTextCodec>

#include <cstdio>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    // Created without a parent, so each opens as a top-level window of its own; the destructor
    // leaves them alone.
    kernelWindow = new KernelMainWindow();
    dbWindow = new ObservationDataManagementDBMainWindow();
    spkSetFileDialog = new SPKSetFileDialog();
    ckSetFileDialog = new CKSetFileDialog();
    instrumentWindow = new instrumentonSCMainWindow();
    spkInputWindow = new InputAndMakeSPKKernelWindow();
    ckInputWindow = new InputAndMakeCKKernelWindow();

    ui->setupUi(this);
    bindSlotsByName(this);

    ui->drawImageWidget->hide();
    setFixedSize(840, 745);

    // Position and attitude are shown here, not typed in.
    ui->SCPosXdoubleSpinBox->setReadOnly(true);
    ui->SCPosYdoubleSpinBox->setReadOnly(true);
    ui->SCPosZdoubleSpinBox->setReadOnly(true);
    ui->SCRolldoubleSpinBox->setReadOnly(true);
    ui->SCPitchdoubleSpinBox->setReadOnly(true);
    ui->SCYawdoubleSpinBox->setReadOnly(true);

    ui->label->setFocus();

    // Beside the passing messages, for as long as the shown epoch lacks a kernel's data.
    epochCoverageLabel = new StatusNote(statusBar());
    epochCoverageLabel->setObjectName("epochCoverageLabel");

    // From here on a failing toolkit call neither prints nor ends the process;
    // callers that must know use a SpiceErrorProbe.
    char action[] = "IGNORE";
    erract_c("SET", 0, action);

    // Starting values until a load finds others.
    instId = -130102;
    instName = "HAYABUSA_AMICA";
    scName = "HAYABUSA";
    frameName = "HAYABUSA_HP";
    pointingMode = "ReadingKernel";

    isChangeVal = 0;
    isAnimating = 0;
    autoRecordCK = 0;
    autoRecordSPK = 0;
    imageOpened = 1;
    spkDataFileName.clear();
    ckDataFileName.clear();
    startET = 0;
    endET = 0;
    // The load reads the spacecraft and frame it resolves from here.
    loadState.scName = scName;
    loadState.frameName = frameName;

    // The ConsoleLine replay prints through toLocal8Bit, which this codec makes UTF-8.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));

    // Must follow setupUi and the window creation above, since it connects ui->GLwidget and every
    // secondary window pointer.
    connectWindows();

    startUTC = "2000-01-01T00:00:00";

    // The end editor's range starts later on that day, so it takes its earliest
    // time and its change handler runs once, before any kernel is loaded.
    const QDateTime start = utcTextToDateTime(startUTC);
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

// These string-based connections are matched at run time: a signature that matches no signal or
// slot leaves that one connection unmade, with a console warning instead of a compile error.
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

    // The kernel window gets the list of loaded kernels each time a load replays KernelListReady.
    connect(this, SIGNAL(setKernelList_signal(QStringList)), kernelWindow, SLOT(setKernelList_slot(QStringList)));
    connect(ui->GLwidget, SIGNAL(setInstrumentsParameters_signal(QString,QString,QString,QString,QString,QColor)),
            instrumentWindow, SLOT(setInstrumentsParameters_slot(QString,QString,QString,QString,QString,QColor)));
    connect(this, SIGNAL(setSPKParam_signal(QString,QString,QString)), spkSetFileDialog,
            SLOT(setSPKParam_slot(QString,QString,QString)));
    connect(this, SIGNAL(setCKParam_signal(QString,SpiceInt)), ckSetFileDialog,
            SLOT(setCKParam_slot(QString,SpiceInt)));
    // The kernel window passes the leapseconds, clock and frame kernel paths on to both set-file
    // dialogs and both input windows.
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
    // Create takes the names, frame and instrument shown at that moment, not
    // those of the moment the window was opened.
    connect(spkInputWindow, &InputAndMakeSPKKernelWindow::getSPKParam_signal, this,
            [this] { spkInputWindow->setSPKParam_slot(frameName, loadState.targetName, scName); });
    // The combo's shown instrument name is turned into its NAIF id. When the combo is empty or the
    // toolkit does not know the name, found stays false and the window gets instId.
    connect(ckInputWindow, &InputAndMakeCKKernelWindow::getCKParam_signal, this, [this] {
        SpiceInt shownId = instId;
        SpiceBoolean found = SPICEFALSE;
        const QByteArray shown = ui->InstcomboBox->currentText().toUtf8();
        if (!shown.isEmpty())
            bodn2c_c(shown.constData(), &shownId, &found);
        ckInputWindow->setCKParam_slot(frameName, found ? shownId : instId);
    });
    connect(spkInputWindow, SIGNAL(getSPKData_signal()), this, SLOT(getSPKData_slot()));
    connect(ckInputWindow, SIGNAL(getCKData_signal()), this, SLOT(getCKData_slot()));
    connect(this, SIGNAL(sendSPKData_signal(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)), spkInputWindow,
            SLOT(sendSPKData_slot(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)));
    connect(this, SIGNAL(sendCKData_signal(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)), ckInputWindow,
            SLOT(sendCKData_slot(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)));
    connect(this, SIGNAL(draw_NIRS_LINE_signal(bool)), ui->GLwidget, SLOT(draw_NIRS_LINE_slot(bool)));
    connect(this, SIGNAL(draw_LIDAR_LINE_signal(bool)), ui->GLwidget, SLOT(draw_LIDAR_LINE_slot(bool)));
    // The database window pulls the current spacecraft, target and frame through these request
    // signals rather than being sent them.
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

// Runs a whole load: the pool check first, then the file dialog, then loadDataSet.
void MainWindow::readDataSet()
{
    // Told before the files are chosen, not after.
    DataSetLoader loader(loadState);
    // A refusal is replayed as a warning, and no dialog opens.
    if (loader.refuseWhilePoolHeld()) {
        for (const DataSetLoadEvent& event : loader.events())
            replayLoadEvent(event);
        return;
    }
    // A cancelled dialog gives an empty list, which loadDataSet still passes on; the loader then
    // only clears its per-load flags.
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, tr("Open Kernels or Kernel List Files"), QDir::homePath(),
        tr("Spice Kernel Files(*.bds *.bc *.bsp *.tpc *.bpm *.ti *.TF *.tsc *.tls *.tpc *.txt *.obj *.mtl)"));
    loadDataSet(paths);
}

void MainWindow::loadDataSet(const QStringList& paths)
{
    // Copied again on every load, since scName and frameName may have changed since the
    // constructor set them.
    loadState.scName = scName;
    loadState.frameName = frameName;
    DataSetLoader loader(loadState);
    // The loader has done all its toolkit work before the first event is
    // replayed; every receiver is reached directly, so the replay keeps the
    // order in which the view, the kernel list and the form must learn things.
    const DataSetLoadEvents events = loader.load(paths);
    for (const DataSetLoadEvent& event : events)
        replayLoadEvent(event);
}

// Each event kind maps to one widget change, signal, message box, status text or console line.
// TimeResent and StartTimeShown read this window's own startET, endET, timeStep and startUTC at
// replay time, so they pick up what the editors' change handlers left after an earlier
// CoverageChanged.
void MainWindow::replayLoadEvent(const DataSetLoadEvent& event)
{
    switch (event.kind) {
    case DataSetLoadEvent::SpacecraftFound:
        emit setSC_signal(event.text);
        break;
    case DataSetLoadEvent::InstrumentItemAdded:
        // The first item of the empty combo becomes current, and its change
        // handler tells the view the instrument.
        ui->InstcomboBox->addItem(event.text);
        break;
    case DataSetLoadEvent::CoverageChanged:
        setTimeRange(event);
        break;
    case DataSetLoadEvent::FrameLabelChanged:
        ui->framelabel->setText(event.text);
        break;
    case DataSetLoadEvent::KernelListReady:
        emit setKernelList_signal(event.lines);
        break;
    case DataSetLoadEvent::TargetLabelChanged:
        ui->targetlabel->setText(event.text);
        break;
    case DataSetLoadEvent::FrameSelected:
        ui->framelabel->setText(event.text);
        emit setFrame_signal(event.text);
        break;
    case DataSetLoadEvent::TargetSelected:
        emit setTarget_signal(event.text);
        break;
    case DataSetLoadEvent::TimeResent:
        // The event's own startET and endET are not used here.
        emit setTime_signal(startET, endET, timeStep);
        break;
    case DataSetLoadEvent::StartTimeShown:
        ui->UTCtime->setText(startUTC);
        break;
    case DataSetLoadEvent::InstrumentGroupTitled:
        ui->InstrumentgroupBox->setTitle(event.text);
        break;
    case DataSetLoadEvent::FirstInstrumentResent:
        // itemText(0) of an empty combo is an empty string, so the view then gets an empty
        // instrument name.
        emit setInst_signal(ui->InstcomboBox->itemText(0));
        break;
    case DataSetLoadEvent::SpacecraftMaterial:
        emit setLoadSCMTLFile_signal(event.text);
        break;
    case DataSetLoadEvent::TargetMaterial:
        emit setLoadTargetMTLFile_signal(event.text);
        break;
    case DataSetLoadEvent::SpacecraftModel:
        emit setLoadSCModelFile_signal(event.text);
        break;
    case DataSetLoadEvent::TargetModel:
        emit setLoadTargetModelFile_signal(event.text);
        break;
    case DataSetLoadEvent::Warning:
        // The message box is modal: the replay stops here until it is dismissed, and later events
        // wait.
        QMessageBox::warning(this, event.text, warningHtml(event.text, event.lines), QMessageBox::Ok);
        break;
    case DataSetLoadEvent::StatusMessage:
        // No timeout is given, so the text stays until the next message; an empty text clears the
        // bar.
        statusBar()->showMessage(event.text);
        break;
    case DataSetLoadEvent::ConsoleLine:
        std::printf("%s\n", event.text.toLocal8Bit().constData());
        std::fflush(stdout);
        break;
    }
}

// Applies one coverage event to both epoch editors and then tells the view the new range.
void MainWindow::setTimeRange(const DataSetLoadEvent& coverage)
{
    // Each new limit or value runs the editor's change handler, which sends
    // the epochs to the view; the last one sent is the coverage start.
    QDateTimeEdit* start = ui->startUTCdateTimeEdit;
    QDateTimeEdit* end = ui->endUTCdateTimeEdit;
    // An invalid start: no window started at or after J2000, so there is no
    // start to put in; the end alone still counts.
    if (coverage.start.isValid()) {
        // Limits go in before values, because QDateTimeEdit clamps a value to the range it has at
        // that moment. A start earlier than the old minimum would otherwise be raised to it. A
        // minimum above the old maximum lifts that maximum, which coverage.end resets below when
        // it is valid.
        start->setMinimumDateTime(coverage.start);
        // The end editor's minimum is the coverage start as well, so no end before the start can
        // be chosen.
        end->setMinimumDateTime(coverage.start);
        start->setDateTime(coverage.start);
        start->setDisplayFormat("yyyy-MM-ddThh:mm:ss");
    }
    if (coverage.end.isValid()) {
        start->setMaximumDateTime(coverage.end);
        end->setMaximumDateTime(coverage.end);
        end->setDateTime(coverage.end);
        end->setDisplayFormat("yyyy-MM-ddThh:mm:ss");
    }
    // Stepping with arrows or the wheel starts on the day field of each editor.
    start->setCurrentSection(QDateTimeEdit::DaySection);
    end->setCurrentSection(QDateTimeEdit::DaySection);
    // Sent even when start or end is invalid, with the invalid value as it came in the event.
    emit setTimeRange_signal(coverage.start, coverage.end, coverage.startET, coverage.endET);
}
