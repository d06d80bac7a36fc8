// The main window's side of the secondary windows: showing them, the
// captured-image road, the database controls, the answers to the database
// window and the data-entry windows, and the three process handlers.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "cksetfiledialog.h"
#include "inputandmakeckkernelwindow.h"
#include "inputandmakespkkernelwindow.h"
#include "instrumentonscmainwindow.h"
#include "kernelmainwindow.h"
#include "observationdatamanagementdbmainwindow.h"
#include "spksetfiledialog.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QMessageBox>
#include <QTextBrowser>

namespace {

// One window per piece of a utility's output; the user closes them.
void showProcessOutput(const QByteArray& output, int x)
{
    auto* browser = new QTextBrowser();
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setGeometry(x, 100, 620, 450);
    browser->setFont(QFont("Times", 15, 75));
    browser->setPlainText(QString::fromLocal8Bit(output));
    browser->show();
}

// The utilities' ends and failures go to the debug log only; `label` tells
// the processes' failures apart.
void logProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    qDebug("exitCode=%d, exitStatus=%d", exitCode, static_cast<int>(exitStatus));
}

void logProcessError(const char* label, QProcess::ProcessError error)
{
    qDebug("%s=%d", label, static_cast<int>(error));
}

// The epoch the epoch label shows, for the data-entry windows. The label
// holds the last frame's epoch as text; the last frame's epoch stands in when
// the text cannot be converted (no leapseconds kernel) and when it is no
// calendar date: the toolkit reads the form's "0000-00-00T00:00:00", shown
// before any frame, as 1999-11-30.
SpiceDouble shownEpoch(const QString& label, SpiceDouble lastFrame)
{
    if (!utcTextToDateTime(label).isValid())
        return lastFrame;
    return utcTextToEt(label, lastFrame);
}

} // namespace

void MainWindow::on_actionInstrument_Parameters_triggered()
{
    instrumentWindow->show();
}

void MainWindow::on_action_Kernel_triggered()
{
    kernelWindow->show();
}

void MainWindow::on_actionDraw_Image_triggered()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open Image"), QDir::homePath(),
        tr("Spice Kernel Files(*.fits *.fit *.fts *.jpg *.jpeg *.png *.bmp *.tiff)"));
    if (path.isEmpty())
        return;
    setFixedSize(1325, 745);
    // The panel's native GL window, made before the form sized the panel and
    // hidden since, reports Qt's default child size back to it once the main
    // window is shown; the form fixes the panel's size, so it is put back.
    ui->drawImageWidget->resize(ui->drawImageWidget->minimumSize());
    ui->drawImageWidget->show();
    // The panel reads the image during the emission and reports through
    // isOpenedImageFile_slot before it returns.
    emit openImage_signal(path);
    if (imageOpened == 1) {
        emit setReadedfile_signal(path);
    } else {
        const QString title = QStringLiteral("Can't Load Image File");
        QMessageBox::warning(this, title,
                             warningHtml(title, {QStringLiteral("QUILLNOVA2 can't load the Image File"),
                                                 path + QStringLiteral(": ") + ui->drawImageWidget->failure()}),
                             QMessageBox::Ok);
    }
}

void MainWindow::isOpenedImageFile_slot(GLboolean opened)
{
    imageOpened = opened;
}

void MainWindow::on_closeImageButton_clicked()
{
    ui->drawImageWidget->hide();
    setFixedSize(840, 745);
}

void MainWindow::on_actionAccess_Data_Base_for_Observation_Data_triggered()
{
    emit getResolutionOfModel_signal();
    emit getTargetName_signal(ui->targetlabel->text());
    dbWindow->show();
}

void MainWindow::on_actionStore_the_Observed_area_triggered()
{
    emit sendPolygonID_signal();
}

void MainWindow::on_SetDBpushButton_clicked()
{
    // A new name is how a database is started: Open makes the file. An
    // existing file is opened, not replaced, so the dialog asks nothing.
    dbPath = QFileDialog::getSaveFileName(this, tr("Open Database"), QDir::homePath(), tr("Database Files(*.db)"),
                                          nullptr, QFileDialog::DontConfirmOverwrite);
    if (!dbPath.isEmpty())
        ui->DBPathlineEdit->setText(dbPath);
}

void MainWindow::on_OpenDBpushButton_clicked()
{
    dbPath = ui->DBPathlineEdit->text();
    emit sendLoadKernels_signal(loadState.allLoadedFiles);
    emit openDBWindow_signal(dbPath);
}

QString MainWindow::getSCName_slot()
{
    return scName;
}

SpiceInt MainWindow::getSCID_slot()
{
    return loadState.scId;
}

QString MainWindow::getSCFrame_slot()
{
    qDebug() << frameName;
    return frameName;
}

QString MainWindow::getTargetName_slot()
{
    qDebug() << loadState.targetName;
    return loadState.targetName;
}

SpiceInt MainWindow::getTargetID_slot()
{
    qDebug() << loadState.targetId;
    return loadState.targetId;
}

QString MainWindow::getBodyFixed_slot()
{
    const QString bodyFixed = loadState.targetName + "_FIXED";
    qDebug() << bodyFixed;
    return bodyFixed;
}

void MainWindow::on_actionMake_SPK_triggered()
{
    emit setSPKParam_signal(frameName, loadState.targetName, scName);
    spkInputWindow->show();
}

void MainWindow::on_actionMake_CK_triggered()
{
    emit setCKParam_signal(frameName, instId);
    ckInputWindow->show();
}

bool MainWindow::isShownStateRecordable(bool position)
{
    const bool shown = position ? isPositionShown : isAttitudeShown;
    if (!shown)
        reportNoStateToRecord(tr("Nothing written"));
    return shown;
}

void MainWindow::getSPKData_slot()
{
    if (!isShownStateRecordable(true))
        return;
    emit sendSPKData_signal(shownEpoch(ui->UTCtime->text(), currentET), ui->SCPosXdoubleSpinBox->value(),
                            ui->SCPosYdoubleSpinBox->value(), ui->SCPosZdoubleSpinBox->value());
}

void MainWindow::getCKData_slot()
{
    if (!isShownStateRecordable(false))
        return;
    emit sendCKData_signal(shownEpoch(ui->UTCtime->text(), currentET), ui->SCRolldoubleSpinBox->value(),
                           ui->SCPitchdoubleSpinBox->value(), ui->SCYawdoubleSpinBox->value());
}

void MainWindow::isAutoRecordSPK_slot(SpiceBoolean on)
{
    autoRecordSPK = on;
}

void MainWindow::isAutoRecordCK_slot(SpiceBoolean on)
{
    autoRecordCK = on;
}

void MainWindow::succeededSPKKernel_slot(SpiceBoolean) {}
void MainWindow::succeededCKKernel_slot(SpiceBoolean) {}

void MainWindow::sendDataName_slot(QString spk, QString ck)
{
    spkDataFileName = spk;
    ckDataFileName = ck;
}

void MainWindow::sendSPKDataName_slot(QString name)
{
    spkDataFileName = name;
    emit setInputDataFileName_signal(spkDataFileName);
    emit SPKTextSetting_signal();
    emit createSPKSettingFile_signal();
}

void MainWindow::sendCKDataName_slot(QString name)
{
    ckDataFileName = name;
    emit CKTextSetting_signal();
    emit createCKSettingFile_signal();
}

void MainWindow::makeSettingFile_slot()
{
    emit createSPKSettingFile_signal();
    emit createCKSettingFile_signal();
    emit createSPKSettingFile_signal();
}

void MainWindow::on_action_Show_SettingFile_triggered()
{
    emit SPKTextSetting_signal();
    spkSetFileDialog->show();
    if (pointingMode != "OperationPointingTarget") {
        emit CKTextSetting_signal();
        ckSetFileDialog->show();
    }
}

void MainWindow::MKSPKfinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    logProcessFinished(exitCode, exitStatus);
}

void MainWindow::MKSPKerror(QProcess::ProcessError error)
{
    logProcessError("error", error);
}

void MainWindow::MKSPKreadyReadStandardOutput()
{
    showProcessOutput(mkspkProcess.readAllStandardOutput(), 150);
}

void MainWindow::MKSPKreadyReadStandardError()
{
    mkspkProcess.readAllStandardError();
}

void MainWindow::MSOPCKfinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    logProcessFinished(exitCode, exitStatus);
}

void MainWindow::MSOPCKerror(QProcess::ProcessError error)
{
    logProcessError("Breif error", error);
}

void MainWindow::MSOPCKreadyReadStandardOutput()
{
    showProcessOutput(msopckProcess.readAllStandardOutput(), 200);
}

void MainWindow::MSOPCKreadyReadStandardError()
{
    msopckProcess.readAllStandardError();
}

void MainWindow::RemoveFilefinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    logProcessFinished(exitCode, exitStatus);
}

void MainWindow::RemoveFileerror(QProcess::ProcessError error)
{
    logProcessError("Brief error", error);
}

void MainWindow::RemoveFilereadyReadStandardOutput() {}
void MainWindow::RemoveFilereadyReadStandardError() {}
