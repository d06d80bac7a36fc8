#ifndef INPUTANDMAKESPKKERNELWINDOW_H
#define INPUTANDMAKESPKKERNELWINDOW_H

#include <QMainWindow>
#include <QProcess>
#include <QString>

#include "kernelfiles.h"
#include "spicetoolkit.h"

class SPKSetFileDialog;

namespace Ui {
class InputAndMakeSPKKernelWindow;
}

// Collects time-tagged spacecraft positions, one line per epoch, and makes an
// SPK kernel from them with mkspk.
class InputAndMakeSPKKernelWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit InputAndMakeSPKKernelWindow(QWidget* parent = nullptr);
    ~InputAndMakeSPKKernelWindow() override;

    SPKSetFileDialog* setFileDialogObject() const { return setFileDialog; }
    QString lastCommandLine() const { return commandLine; }
    // Whether the utility of the last Create is still running.
    bool utilityRunning() const { return mkspkProcess.state() != QProcess::NotRunning; }

    // Writes the setup and data files for the kernel path and starts mkspk.
    // Create asks for the path with a dialog and then comes here.
    // Returns false, with the reason in `error`, when the kernel cannot be
    // made as asked (a run still going, a name clash, an unknown body, lines
    // that are no data, a file that could not be written); the utility is
    // then not started.
    // A data file that something else occupies (one this window did not
    // write, or changed since) is replaced only with `mayReplaceDataFile`,
    // as when the user agreed to it; a link is then replaced by the file.
    bool makeKernel(const QString& kernelPath, QString* error = nullptr, bool mayReplaceDataFile = false);

signals:
    void getSPKData_signal();
    // Asks for the frame, target and spacecraft the main window shows, to be
    // answered at once through setSPKParam_slot.
    void getSPKParam_signal();
    void SPKTextSettingFile_signal();
    void createSPKSettingFile_signal();
    void setInputDataFileName_signal(QString);
    void isAutoRecordSPK_signal(SpiceBoolean);

public slots:
    void sendSPKData_slot(SpiceDouble et, SpiceDouble x, SpiceDouble y, SpiceDouble z);
    void setSPKParam_slot(QString frame, QString targetName, QString SCName);
    void setLSKFile_slot(QString path);
    void setFKFile_slot(QString path);

private slots:
    void on_WriteDateButton_clicked();
    void on_saveSPKDataButton_clicked();
    void on_actionShow_Setting_File_triggered();
    void on_actionAuto_Record_positions_from_MainWindow_triggered();
    void on_closeButton_clicked();
    void MKSPKfinished(int exitCode, QProcess::ExitStatus exitStatus);
    void MKSPKError(QProcess::ProcessError error);
    void MKSPKreadyReadStandardOutput();
    void MKSPKreadyReadStandardError();

private:
    bool makeKernelFiles(const QString& kernelPath, QString* error, bool mayReplaceDataFile);
    // Whether the file at `dataFile` is one this window wrote, unchanged since.
    bool wroteDataFile(const QString& dataFile) const;
    // Ends the hold on the setup file once no run of the utility needs it.
    void releaseSetupFileAfterRun();

    Ui::InputAndMakeSPKKernelWindow* ui;
    QString spkFileName;
    SPKSetFileDialog* setFileDialog;
    QString setupFileName;
    QProcess mkspkProcess;
    QString commandLine;
    kernelfiles::WrittenDataFiles writtenDataFiles;
};

#endif
