#include "inputandmakespkkernelwindow.h"
#include "ui_inputandmakespkkernelwindow.h"

#include "spksetfiledialog.h"

InputAndMakeSPKKernelWindow::InputAndMakeSPKKernelWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::InputAndMakeSPKKernelWindow), setupFileName("./SPKsetFile.txt")
{
    ui->setupUi(this);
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
    delete ui;
    if (mkspkProcess.state() != QProcess::NotRunning) {
        mkspkProcess.kill();
        mkspkProcess.waitForFinished(30000);
    }
    delete setFileDialog;
}

void InputAndMakeSPKKernelWindow::makeKernel(const QString&)
{
}

void InputAndMakeSPKKernelWindow::sendSPKData_slot(SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble)
{
}

void InputAndMakeSPKKernelWindow::setSPKParam_slot(QString frame, QString targetName, QString SCName)
{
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
}

void InputAndMakeSPKKernelWindow::on_actionShow_Setting_File_triggered()
{
    emit SPKTextSettingFile_signal();
    setFileDialog->show();
}

void InputAndMakeSPKKernelWindow::on_actionAuto_Record_positions_from_MainWindow_triggered()
{
    emit isAutoRecordSPK_signal(ui->actionAuto_Record_positions_from_MainWindow->isChecked() ? 1 : 0);
}

void InputAndMakeSPKKernelWindow::on_closeButton_clicked()
{
    close();
}

void InputAndMakeSPKKernelWindow::MKSPKfinished(int, QProcess::ExitStatus) {}
void InputAndMakeSPKKernelWindow::MKSPKError(QProcess::ProcessError) {}
void InputAndMakeSPKKernelWindow::MKSPKreadyReadStandardOutput() {}
void InputAndMakeSPKKernelWindow::MKSPKreadyReadStandardError() {}
