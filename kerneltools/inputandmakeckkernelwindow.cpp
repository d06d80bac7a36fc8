#include "inputandmakeckkernelwindow.h"
#include "ui_inputandmakeckkernelwindow.h"

#include "cksetfiledialog.h"

InputAndMakeCKKernelWindow::InputAndMakeCKKernelWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::InputAndMakeCKKernelWindow), setupFileName("./CKsetFile.txt")
{
    ui->setupUi(this);
    setFileDialog = new CKSetFileDialog();
    connect(this, SIGNAL(CKTextSettingFile_signal()), setFileDialog, SLOT(CKTextSettingFile_slot()));
    connect(this, SIGNAL(createCKSettingFile_signal()), setFileDialog, SLOT(createCKSettingFile_slot()));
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
    delete ui;
    if (msopckProcess.state() != QProcess::NotRunning) {
        msopckProcess.kill();
        msopckProcess.waitForFinished(30000);
    }
    delete setFileDialog;
}

void InputAndMakeCKKernelWindow::makeKernel(const QString&)
{
}

void InputAndMakeCKKernelWindow::sendCKData_slot(SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble)
{
}

void InputAndMakeCKKernelWindow::setCKParam_slot(QString frame, SpiceInt instrumentId)
{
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
}

void InputAndMakeCKKernelWindow::on_actionShow_Setting_FIle_triggered()
{
    emit CKTextSettingFile_signal();
    setFileDialog->show();
}

void InputAndMakeCKKernelWindow::on_actionAuto_Record_attidutes_from_MainWindow_triggered()
{
    emit isAutoRecordCK_signal(ui->actionAuto_Record_attidutes_from_MainWindow->isChecked() ? 1 : 0);
}

void InputAndMakeCKKernelWindow::on_closeButton_clicked()
{
    close();
}

void InputAndMakeCKKernelWindow::MSOPCKfinished(int, QProcess::ExitStatus) {}
void InputAndMakeCKKernelWindow::MSOPCKError(QProcess::ProcessError) {}
void InputAndMakeCKKernelWindow::MSOPCKreadyReadStandardOutput() {}
void InputAndMakeCKKernelWindow::MSOPCKreadyReadStandardError() {}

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
