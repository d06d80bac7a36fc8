/*
 * Gathers epoch-tagged attitude lines in an editor, then on Create checks them, has the
 * CKSetFileDialog write the setup file, writes the data file and runs msopck on both as a child
 * process. makeKernel is the single entry for a run: makeKernelFiles makes every check and write
 * in a fixed order, and makeKernel starts the process only when all of them pass. The setup file
 * is held from just before it is written until msopck is no longer running, and released at once
 * when preparation fails. writtenDataFiles remembers which data files this window wrote, which
 * decides whether replacing one needs the user's consent.
 */
#include "inputandmakeckkernelwindow.h"
#include "ui_inputandmakeckkernelwindow.h"

#include <QFileDialog>
#include <QMessageBox>

#include <cstdio>

#include "cksetfiledialog.h"
#include "kernelfiles.h"
#include "utilityfields.h"
#include "utilityoutput.h"

InputAndMakeCKKernelWindow::InputAndMakeCKKernelWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::InputAndMakeCKKernelWindow), setupFileName("./CKsetFile.txt")
{
    ui->setupUi(this);
    // Created without a parent, so the destructor deletes it; its slots are reached through the
    // string-based connections below, which resolve only at run time.
    setFileDialog = new CKSetFileDialog();
    connect(this, SIGNAL(CKTextSettingFile_signal()), setFileDialog, SLOT(CKTextSettingFile_slot()));
    connect(this, SIGNAL(createCKSettingFile_signal()), setFileDialog, SLOT(createCKSettingFile_slot()));
    // qOverload selects the (int, ExitStatus) form of finished, which a pointer-to-member
    // connection needs.
    connect(&msopckProcess, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &InputAndMakeCKKernelWindow::MSOPCKfinished);
    connect(&msopckProcess, &QProcess::errorOccurred, this, &InputAndMakeCKKernelWindow::MSOPCKError);
    connect(&msopckProcess, &QProcess::readyReadStandardOutput, this,
            &InputAndMakeCKKernelWindow::MSOPCKreadyReadStandardOutput);
    connect(&msopckProcess, &QProcess::readyReadStandardError, this,
            &InputAndMakeCKKernelWindow::MSOPCKreadyReadStandardError);
    connect(&removeProcess, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &InputAndMakeCKKernelWindow::RemoveFilefinished);
    connect(&removeProcess, &QProcess::errorOccurred, this, &InputAndMakeCKKernelWindow::RemoveFileError);
    connect(&removeProcess, &QProcess::readyReadStandardOutput, this,
            &InputAndMakeCKKernelWindow::RemoveFilereadyReadStandardOutput);
    connect(&removeProcess, &QProcess::readyReadStandardError, this,
            &InputAndMakeCKKernelWindow::RemoveFilereadyReadStandardError);
}

InputAndMakeCKKernelWindow::~InputAndMakeCKKernelWindow()
{
    // stopUtility runs on the process first, while the UI and setup dialog that its handlers use
    // still exist.
    stopUtility(msopckProcess);
    delete ui;
    delete setFileDialog;
}

bool InputAndMakeCKKernelWindow::makeKernel(const QString& kernelPath, QString* error, bool mayReplaceDataFile)
{
    QString problem;
    // makeKernelFiles may already hold the setup file when it fails, so the hold is released on
    // every failure; the caller's error pointer may be null, so the reason goes to a local string
    // first.
    if (!makeKernelFiles(kernelPath, &problem, mayReplaceDataFile)) {
        setFileDialog->releaseSetupFile();
        if (error)
            *error = problem;
        return false;
    }
    // Announced before msopck starts, with the path this run is for.
    emit sendCKDataName_signal(kernelFile);
    const kernelfiles::UtilityCommand command =
        kernelfiles::msopckCommand(setupFileName, kernelfiles::ckDataFileName(kernelFile), kernelFile);
    // Kept for lastCommandLine even if start then fails; a failed start is reported through
    // MSOPCKError.
    commandLine = command.display();
    msopckProcess.start(command.program, command.arguments, QIODevice::ReadWrite);
    return true;
}

// Needs a non-null error, as makeKernel always passes. The checks that write nothing come first:
// busy process, name clash, data-file ownership, editor lines, clock times. Only then is
// kernelFile set and the setup file and then the data file written.
bool InputAndMakeCKKernelWindow::makeKernelFiles(const QString& kernelPath, QString* error, bool mayReplaceDataFile)
{
    // A second run would find its inputs rewritten under the first one.
    if (msopckProcess.state() != QProcess::NotRunning) {
        *error = "msopck is still making the last kernel; wait for it to finish.";
        return false;
    }
    // The refusal check below lets the data file be replaced when the user agreed earlier or when
    // writtenDataFiles says this window wrote it and it is unchanged.
    const QString dataFile = kernelfiles::ckDataFileName(kernelPath);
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
    // The kernel is for the instrument shown now, not the one shown when the
    // window was opened.
    emit getCKParam_signal();
    QStringList refused;
    // ckDataLines turns the editor text into data-file lines and puts the lines it could not use
    // into refused.
    const QStringList lines = kernelfiles::ckDataLines(ui->CKtextEdit->toPlainText(), &refused);
    // Clock times are checked only when every line parsed, so the message lists either the format
    // refusals or the one clock refusal, never both.
    if (refused.isEmpty())
        refused = clockRefusals();
    if (!refused.isEmpty()) {
        *error = kernelfiles::refusedLinesMessage(refused);
        return false;
    }

    // Set before the hold and the writes, so a later failure still leaves kernelFile naming this
    // path.
    kernelFile = kernelPath;
    emit CKTextSettingFile_signal();
    // Held from here to the end of the run, so that no other window rewrites
    // the setup file before msopck has read it.
    if (!setFileDialog->holdSetupFile(error))
        return false;
    // Written only once the hold is taken; the signal returns nothing, so the outcome is read back
    // from the dialog's last-write state.
    emit createCKSettingFile_signal();
    if (!setFileDialog->lastWriteSucceeded()) {
        *error = setFileDialog->lastWriteMessage();
        // When the user's confirmed edit is what was written, the failure lies in that text, so
        // the message points the user there.
        if (setFileDialog->holdsConfirmedEdit())
            *error = "The setup text confirmed with OK under Setting > Show Setting File is written as it "
                     "stands; correct it there. " + *error;
        return false;
    }
    // A utility run on a stale data file would make a kernel from old data.
    return writtenDataFiles.write(dataFile, lines, error);
}

bool InputAndMakeCKKernelWindow::wroteDataFile(const QString& dataFile) const
{
    return writtenDataFiles.holds(dataFile);
}

void InputAndMakeCKKernelWindow::releaseSetupFileAfterRun()
{
    // errorOccurred can arrive while the process still runs, as with a read or write error; the
    // hold then stays until the finished handler releases it.
    if (msopckProcess.state() == QProcess::NotRunning)
        setFileDialog->releaseSetupFile();
}

QStringList InputAndMakeCKKernelWindow::clockRefusals() const
{
    // msopck tags each record with the spacecraft clock of the instrument's
    // spacecraft (the id without its last three digits).
    const SpiceInt spacecraft = setFileDialog->instrumentId() / 1000;
    // Shared across the loop, so each line's check sees the ticks of the lines before it.
    std::vector<double> ticks;
    const QStringList pieces = ui->CKtextEdit->toPlainText().split('\n');
    // i counts every editor line, blank and unreadable ones included, so the number reported
    // matches the line's place in the editor.
    for (int i = 0; i < pieces.size(); ++i) {
        kernelfiles::EditorFields fields;
        // Lines that do not read as data are skipped here rather than reported.
        if (!kernelfiles::readEditorLine(pieces.at(i), &fields))
            continue;
        const QString problem = utilityfields::clockProblem(spacecraft, fields.et, &ticks);
        if (!problem.isEmpty())
            return {QString("line %1: %2 (%3)").arg(i + 1).arg(pieces.at(i).trimmed(), problem)};
    }
    return {};
}

void InputAndMakeCKKernelWindow::sendCKData_slot(SpiceDouble et, SpiceDouble roll, SpiceDouble pitch,
                                                 SpiceDouble yaw)
{
    std::printf("call sendData\n");
    std::fflush(stdout);
    const QString line = kernelfiles::editorLine(et, roll, pitch, yaw);
    // The list mergeEpochLine builds from the current text, the epoch and the new line replaces
    // the whole editor content, rather than being appended as in createSPKDialog.
    const QStringList lines = kernelfiles::mergeEpochLine(ui->CKtextEdit->toPlainText(), et, line);
    ui->CKtextEdit->clear();
    ui->CKtextEdit->setPlainText(lines.join('\n'));
}

void InputAndMakeCKKernelWindow::setCKParam_slot(QString frame, SpiceInt instrumentId)
{
    // makeKernelFiles depends on this running before the emit of getCKParam_signal returns.
    setFileDialog->setCKParam(frame, instrumentId);
}

void InputAndMakeCKKernelWindow::setLSKFile_slot(QString path) { setFileDialog->setLSKFile(path); }
void InputAndMakeCKKernelWindow::setSCLKFile_slot(QString path) { setFileDialog->setSCLKFile(path); }
void InputAndMakeCKKernelWindow::setFKFile_slot(QString path) { setFileDialog->setFKFile(path); }

void InputAndMakeCKKernelWindow::on_WriteDateButton_clicked()
{
    emit getCKData_signal();
}

void InputAndMakeCKKernelWindow::on_saveCKDataButton_clicked()
{
    // Checked before asking for a path, so the user does not pick a file for a run that would be
    // refused.
    if (msopckProcess.state() != QProcess::NotRunning) {
        QMessageBox::warning(this, "Create CK Kernel", "msopck is still making the last kernel; wait for it to finish.");
        return;
    }
    const QString path = QFileDialog::getSaveFileName(this, "Save CK data file", ".", "bc File(*.bc)", nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    // No "replace?" question for the kernel: the program would not replace
    // it, and Create says so before anything runs. The data file is asked
    // about when it is someone else's.
    const QString dataFile = kernelfiles::ckDataFileName(path);
    // agreed becomes true only when the question was asked and answered Yes; it lets makeKernel
    // replace a data file it would otherwise refuse.
    bool agreed = false;
    if (kernelfiles::dataFileNeedsAgreement(path, dataFile, setupFileName, wroteDataFile(dataFile))) {
        if (QMessageBox::question(this, "Create CK Kernel", kernelfiles::replaceDataFileQuestion(dataFile),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return;
        agreed = true;
    }
    QString error;
    // The error is escaped because the message box shows it inside HTML, where a path containing <
    // or & would otherwise be read as markup.
    if (!makeKernel(path, &error, agreed))
        QMessageBox::warning(this, "Create CK Kernel",
                             "<h2 align=\"center\">Create CK Kernel</h2><p>" + error.toHtmlEscaped() + "</p>");
}

void InputAndMakeCKKernelWindow::on_actionShow_Setting_FIle_triggered()
{
    // The parameters are fetched first, so the setup text shown reflects the instrument selected
    // now.
    emit getCKParam_signal();
    emit CKTextSettingFile_signal();
    setFileDialog->show();
}

void InputAndMakeCKKernelWindow::on_actionAuto_Record_attidutes_from_MainWindow_triggered()
{
    // The check state goes out as 1 or 0 for the SpiceBoolean signal.
    emit isAutoRecordCK_signal(ui->actionAuto_Record_attidutes_from_MainWindow->isChecked() ? 1 : 0);
}

void InputAndMakeCKKernelWindow::on_closeButton_clicked()
{
    close();
}

void InputAndMakeCKKernelWindow::MSOPCKfinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // finished arrives with the process no longer running, so the hold on the setup file always
    // ends here.
    releaseSetupFileAfterRun();
    qDebug("exitCode=%d, exitStatus=%d", exitCode, int(exitStatus));
    // An empty string from utilityEndProblem means nothing is shown.
    const QString problem = utilityEndProblem("msopck", exitCode, exitStatus);
    if (!problem.isEmpty())
        showUtilityProblem(this, "Create CK Kernel", problem);
}

void InputAndMakeCKKernelWindow::MSOPCKError(QProcess::ProcessError error)
{
    // A failed start brings no finished signal, so the hold is released here as well;
    // releaseSetupFileAfterRun keeps it while the process still runs.
    releaseSetupFileAfterRun();
    qDebug("MSOPCK error=%d", int(error));
    const QString problem = utilityRunProblem("msopck", msopckProcess.program(), error);
    if (!problem.isEmpty())
        showUtilityProblem(this, "Create CK Kernel", problem);
}

void InputAndMakeCKKernelWindow::MSOPCKreadyReadStandardOutput()
{
    // Each chunk msopck writes is passed on as it arrives.
    showUtilityOutput(msopckProcess.readAllStandardOutput(), QPoint(200, 100));
}

void InputAndMakeCKKernelWindow::MSOPCKreadyReadStandardError()
{
    // Error output is read and dropped, so it does not pile up in the process buffer.
    msopckProcess.readAllStandardError();
}

void InputAndMakeCKKernelWindow::RemoveFilefinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    qDebug("Cannot Re CKData exitCode=%d, exitStatus=%d", exitCode, int(exitStatus));
}

void InputAndMakeCKKernelWindow::RemoveFileError(QProcess::ProcessError error)
{
    qDebug("error=%d", int(error));
}

void InputAndMakeCKKernelWindow::RemoveFilereadyReadStandardOutput() {}
void InputAndMakeCKKernelWindow::RemoveFilereadyReadStandardError() {}
