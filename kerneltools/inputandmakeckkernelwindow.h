#ifndef INPUTANDMAKECKKERNELWINDOW_H
#define INPUTANDMAKECKKERNELWINDOW_H

#include <QMainWindow>
#include <QProcess>
#include <QString>

#include "kernelfiles.h"
#include "spicetoolkit.h"

class CKSetFileDialog;

namespace Ui {
class InputAndMakeCKKernelWindow;
}

// Collects time-tagged spacecraft attitudes, one line per epoch, and makes a
// CK kernel from them with msopck.
class InputAndMakeCKKernelWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit InputAndMakeCKKernelWindow(QWidget* parent = nullptr);
    ~InputAndMakeCKKernelWindow() override;

    CKSetFileDialog* setFileDialogObject() const { return setFileDialog; }
    QString lastCommandLine() const { return commandLine; }
    // Whether the utility of the last Create is still running.
    bool utilityRunning() const { return msopckProcess.state() != QProcess::NotRunning; }

    // Writes the setup and data files for the kernel path and starts msopck.
    // Returns false, with the reason in `error`, when the kernel cannot be
    // made as asked (a run still going, a name clash, lines that are no
    // data, a file that could not be written); the utility is then not
    // started.
    // A data file that something else occupies (one this window did not
    // write, or changed since) is replaced only with `mayReplaceDataFile`,
    // as when the user agreed to it; a link is then replaced by the file.
    bool makeKernel(const QString& kernelPath, QString* error = nullptr, bool mayReplaceDataFile = false);

signals:
    void getCKData_signal();
    // Asks for the reference frame and instrument the main window shows, to
    // be answered at once through setCKParam_slot.
    void getCKParam_signal();
    void CKTextSettingFile_signal();
    void createCKSettingFile_signal();
    void sendCKDataName_signal(QString);
    void isAutoRecordCK_signal(SpiceBoolean);
    void succeededCKKernel_signal(SpiceBoolean);

public slots:
    void sendCKData_slot(SpiceDouble et, SpiceDouble roll, SpiceDouble pitch, SpiceDouble yaw);
    void setCKParam_slot(QString frame, SpiceInt instrumentId);
    void setLSKFile_slot(QString path);
    void setSCLKFile_slot(QString path);
    void setFKFile_slot(QString path);

private slots:
    void on_WriteDateButton_clicked();
    void on_saveCKDataButton_clicked();
    void on_actionShow_Setting_FIle_triggered();
    void on_actionAuto_Record_attidutes_from_MainWindow_triggered();
    void on_closeButton_clicked();
    void MSOPCKfinished(int exitCode, QProcess::ExitStatus exitStatus);
    void MSOPCKError(QProcess::ProcessError error);
    void MSOPCKreadyReadStandardOutput();
    void MSOPCKreadyReadStandardError();
    void RemoveFilefinished(int exitCode, QProcess::ExitStatus exitStatus);
    void RemoveFileError(QProcess::ProcessError error);
    void RemoveFilereadyReadStandardOutput();
    void RemoveFilereadyReadStandardError();

private:
    bool makeKernelFiles(const QString& kernelPath, QString* error, bool mayReplaceDataFile);
    // Whether the file at `dataFile` is one this window wrote, unchanged since.
    bool wroteDataFile(const QString& dataFile) const;
    // Ends the hold on the setup file once no run of the utility needs it.
    void releaseSetupFileAfterRun();
    // The editor line whose time msopck could not put on the spacecraft
    // clock after the lines before it, named as refused lines are.
    QStringList clockRefusals() const;

    Ui::InputAndMakeCKKernelWindow* ui;
    QString kernelFile;
    CKSetFileDialog* setFileDialog;
    QString setupFileName;
    QProcess msopckProcess;
    QString commandLine;
    kernelfiles::WrittenDataFiles writtenDataFiles;
    QProcess removeProcess;
};

#endif
