/*
 * Gathers epoch-tagged position lines in an editor, then on Create checks them, has the
 * SPKSetFileDialog write the setup file, writes the data file and runs mkspk as a child process.
 * makeKernel is the single entry for a run: makeKernelFiles makes every check and write in a fixed
 * order, and makeKernel starts mkspk only when all of them pass. Body names fetched from the main
 * window must resolve to ids before anything is written. The setup file is held from just before
 * it is written until mkspk is no longer running, and writtenDataFiles decides whether replacing a
 * data file needs the user's consent.
 */
#include "inputandmakespkkernelwindow.h"
#include "ui_inputandmakespkkernelwindow.h"

#include <QFileDialog>
#include <QMessageBox>

#include <cstdio>

#include "kernelfiles.h"
#include "spksetfiledialog.h"
#include "utilityoutput.h"

InputAndMakeSPKKernelWindow::InputAndMakeSPKKernelWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::InputAndMakeSPKKernelWindow), setupFileName("./SPKsetFile.txt")
{
    ui->setupUi(this);
    // Created without a parent, so the destructor deletes it; the string-based connections below
    // resolve only at run time.
    setFileDialog = new SPKSetFileDialog();
    connect(this, SIGNAL(setInputDataFileName_signal(QString)), setFileDialog,
            SLOT(setInputDataFileName_slot(QString)));
    connect(this, SIGNAL(SPKTextSettingFile_signal()), setFileDialog, SLOT(SPKTextSettingFile_slot()));
    connect(this, SIGNAL(createSPKSettingFile_signal()), setFileDialog, SLOT(createSPKSettingFile_slot()));
    connect(&mkspkProcess, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &InputAndMakeSPKKernelWindow::MKSPKfinished);
    connect(&mkspkProcess, &QProcess::errorOccurred, this, &InputAndMakeSPKKernelWindow::MKSPKError);
    connect(&mkspkProcess, &QProcess::readyReadStandardOutput, this,
            &InputAndMakeSPKKernelWindow::MKSPKreadyReadStandardOutput);
    connect(&mkspkProcess, &QProcess::readyReadStandardError, this,
            &InputAndMakeSPKKernelWindow::MKSPKreadyReadStandardError);
}

InputAndMakeSPKKernelWindow::~InputAndMakeSPKKernelWindow()
{
    // stopUtility runs on the process first, while the UI and dialog that its handlers use still
    // exist.
    stopUtility(mkspkProcess);
    delete ui;
    delete setFileDialog;
}

bool InputAndMakeSPKKernelWindow::makeKernel(const QString& kernelPath, QString* error, bool mayReplaceDataFile)
{
    QString problem;
    // The hold may already be taken when preparation fails, so it is released on every failure;
    // the error pointer may be null, so the reason goes to a local string first.
    if (!makeKernelFiles(kernelPath, &problem, mayReplaceDataFile)) {
        setFileDialog->releaseSetupFile();
        if (error)
            *error = problem;
        return false;
    }
    // The kernel path is not part of the command; it reached the setup dialog through
    // setSPKKenrelAndDataName before the setup file was written.
    const kernelfiles::UtilityCommand command =
        kernelfiles::mkspkCommand(setupFileName, kernelfiles::spkDataFileName(spkFileName));
    // Kept for lastCommandLine even if start then fails, which MKSPKError reports.
    commandLine = command.display();
    mkspkProcess.start(command.program, command.arguments, QIODevice::ReadWrite);
    return true;
}

// Needs a non-null error. The checks that write nothing come first: busy process, name clash,
// data-file ownership, unknown bodies, editor lines. Only then are the names set and the setup
// file and then the data file written.
bool InputAndMakeSPKKernelWindow::makeKernelFiles(const QString& kernelPath, QString* error, bool mayReplaceDataFile)
{
    // A second run would find its inputs rewritten under the first one.
    if (mkspkProcess.state() != QProcess::NotRunning) {
        *error = "mkspk is still making the last kernel; wait for it to finish.";
        return false;
    }
    // The refusal check below allows replacing the data file when the user agreed earlier or this
    // window wrote it and it is unchanged.
    const QString dataFile = kernelfiles::spkDataFileName(kernelPath);
    if (const QString clash = kernelfiles::fileClash(kernelPath, dataFile, setupFileName); !clash.isEmpty()) {
        *error = clash;
        return false;
    }
    // The data file goes to the working folder, whatever folder the kernel
    // goes to: a file of that name there may be anyone's.
    if (const QString refusal = kernelfiles::dataFileRefusal(dataFile, mayReplaceDataFile || wroteDataFile(dataFile));
        !refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    // The names of this moment, their ids looked up with the kernels loaded
    // now: names sent before a data set was read would stay unknown.
    emit getSPKParam_signal();
    // Read only after the refresh above. An empty first entry means no name was set at all; any
    // other entry is the first name without an id, so ["Foo"] gives the "knows no body named
    // 'Foo'" message.
    const QStringList unknown = setFileDialog->unknownBodies();
    if (!unknown.isEmpty()) {
        *error = unknown.first().isEmpty()
                     ? QString("No spacecraft or centre body has been named yet: read a data set first.")
                     : QString("The toolkit knows no body named '%1', so the kernel would carry another body's id. "
                               "Load the kernels that name it first.")
                           .arg(unknown.first());
        return false;
    }
    QStringList refused;
    // spkDataLines turns the editor text into data-file lines and puts the lines it could not use
    // into refused.
    const QStringList lines = kernelfiles::spkDataLines(ui->SPKtextEdit->toPlainText(), &refused);
    if (!refused.isEmpty()) {
        *error = kernelfiles::refusedLinesMessage(refused);
        return false;
    }

    // Set before the hold and the writes, so a later failure still leaves spkFileName naming this
    // path.
    spkFileName = kernelPath;
    std::printf("spk file name:%s\n", dataFile.toUtf8().constData());
    std::fflush(stdout);
    // The dialog gets both names before it builds the setup text, so the text names this kernel
    // and this data file.
    setFileDialog->setSPKKenrelAndDataName(spkFileName, dataFile);
    emit SPKTextSettingFile_signal();
    // Held from here to the end of the run, so that no other window rewrites
    // the setup file before mkspk has read it.
    if (!setFileDialog->holdSetupFile(error))
        return false;
    // Written only once the hold is taken; the outcome is read back from the dialog because the
    // signal returns nothing.
    emit createSPKSettingFile_signal();
    if (!setFileDialog->lastWriteSucceeded()) {
        *error = setFileDialog->lastWriteMessage();
        return false;
    }
    // A utility run on a stale data file would make a kernel from old data.
    return writtenDataFiles.write(dataFile, lines, error);
}

bool InputAndMakeSPKKernelWindow::wroteDataFile(const QString& dataFile) const
{
    return writtenDataFiles.holds(dataFile);
}

void InputAndMakeSPKKernelWindow::releaseSetupFileAfterRun()
{
    // An error can arrive while mkspk still runs; the hold then stays until the finished handler
    // releases it.
    if (mkspkProcess.state() == QProcess::NotRunning)
        setFileDialog->releaseSetupFile();
}

void InputAndMakeSPKKernelWindow::sendSPKData_slot(SpiceDouble et, SpiceDouble x, SpiceDouble y, SpiceDouble z)
{
    const QString line = kernelfiles::editorLine(et, x, y, z);
    // The list mergeEpochLine builds from the current text, the epoch and the new line replaces
    // the whole editor content.
    const QStringList lines = kernelfiles::mergeEpochLine(ui->SPKtextEdit->toPlainText(), et, line);
    ui->SPKtextEdit->clear();
    ui->SPKtextEdit->setPlainText(lines.join('\n'));
}

void InputAndMakeSPKKernelWindow::setSPKParam_slot(QString frame, QString targetName, QString SCName)
{
    // makeKernelFiles depends on this running before the emit of getSPKParam_signal returns.
    setFileDialog->setSPKParam(frame, targetName, SCName);
}

void InputAndMakeSPKKernelWindow::setLSKFile_slot(QString path) { setFileDialog->setLSKFile(path); }
void InputAndMakeSPKKernelWindow::setFKFile_slot(QString path) { setFileDialog->setFKFile(path); }

void InputAndMakeSPKKernelWindow::on_WriteDateButton_clicked()
{
    emit getSPKData_signal();
}

void InputAndMakeSPKKernelWindow::on_saveSPKDataButton_clicked()
{
    // Checked before asking for a path, so no file is picked for a run that would be refused.
    if (mkspkProcess.state() != QProcess::NotRunning) {
        QMessageBox::warning(this, "Create SPK Kernel", "mkspk is still making the last kernel; wait for it to finish.");
        return;
    }
    const QString path = QFileDialog::getSaveFileName(this, "Save SPK data file", ".", "bsp File(*.bsp)", nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    // No "replace?" question for the kernel: the program would not replace
    // it, and Create says so before anything runs. The data file is asked
    // about when it is someone else's.
    const QString dataFile = kernelfiles::spkDataFileName(path);
    // agreed becomes true only when the question was asked and answered Yes; it lets makeKernel
    // replace a data file it would otherwise refuse.
    bool agreed = false;
    if (kernelfiles::dataFileNeedsAgreement(path, dataFile, setupFileName, wroteDataFile(dataFile))) {
        if (QMessageBox::question(this, "Create SPK Kernel", kernelfiles::replaceDataFileQuestion(dataFile),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return;
        agreed = true;
    }
    QString error;
    // The error is escaped because it is shown inside HTML.
    if (!makeKernel(path, &error, agreed))
        QMessageBox::warning(this, "Create SPK Kernel",
                             "<h2 align=\"center\">Create SPK Kernel</h2><p>" + error.toHtmlEscaped() + "</p>");
}

void InputAndMakeSPKKernelWindow::on_actionShow_Setting_File_triggered()
{
    // The parameters are fetched first, so the setup text shown uses the frame and bodies selected
    // now.
    emit getSPKParam_signal();
    emit SPKTextSettingFile_signal();
    setFileDialog->show();
}

void InputAndMakeSPKKernelWindow::on_actionAuto_Record_positions_from_MainWindow_triggered()
{
    // The check state goes out as 1 or 0 for the SpiceBoolean signal.
    emit isAutoRecordSPK_signal(ui->actionAuto_Record_positions_from_MainWindow->isChecked() ? 1 : 0);
}

void InputAndMakeSPKKernelWindow::on_closeButton_clicked()
{
    close();
}

void InputAndMakeSPKKernelWindow::MKSPKfinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // finished arrives with the process no longer running, so the hold always ends here.
    releaseSetupFileAfterRun();
    qDebug("MKSPK exitCode=%d, exitStatus=%d", exitCode, int(exitStatus));
    const QString problem = utilityEndProblem("mkspk", exitCode, exitStatus);
    if (!problem.isEmpty())
        showUtilityProblem(this, "Create SPK Kernel", problem);
}

void InputAndMakeSPKKernelWindow::MKSPKError(QProcess::ProcessError error)
{
    // A failed start brings no finished signal, so the hold is released here too, unless the
    // process still runs.
    releaseSetupFileAfterRun();
    qDebug("MKSPK error=%d", int(error));
    const QString problem = utilityRunProblem("mkspk", mkspkProcess.program(), error);
    if (!problem.isEmpty())
        showUtilityProblem(this, "Create SPK Kernel", problem);
}

void InputAndMakeSPKKernelWindow::MKSPKreadyReadStandardOutput()
{
    // Each chunk mkspk writes is passed on as it arrives.
    showUtilityOutput(mkspkProcess.readAllStandardOutput(), QPoint(150, 100));
}

void InputAndMakeSPKKernelWindow::MKSPKreadyReadStandardError()
{
    // Error output is read and dropped, so it does not pile up in the process buffer.
    mkspkProcess.readAllStandardError();
}
