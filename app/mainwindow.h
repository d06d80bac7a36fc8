#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "datasetloader.h"
#include "spicetoolkit.h"

#include <GL/gl.h>

#include <QColor>
#include <QDateTime>
#include <QMainWindow>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

class CKSetFileDialog;
class QDoubleSpinBox;
class InputAndMakeCKKernelWindow;
class InputAndMakeSPKKernelWindow;
class KernelMainWindow;
class ObservationDataManagementDBMainWindow;
class SPKSetFileDialog;
class StatusNote;
class instrumentonSCMainWindow;

namespace Ui {
class MainWindow;
}

// The application's main window: the settings panel, the observation view and
// the captured-image panel of its form, and the secondary windows it creates
// and wires together. Every link between those windows is a signal-slot
// connection made here, by signature string, so the signatures spell the
// toolkit and GL typedef names exactly as the receivers declare them.
//
// Epochs are ephemeris seconds past J2000; positions km, angles degrees.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Loads a data set (kernels, kernel list files, DSK files, model and
    // material files, in the order chosen) and hands what it brings to the
    // view, the loaded-kernel list and the form. The read action's file
    // dialog ends here; so do tests.
    void loadDataSet(const QStringList& paths);

    // Operations whose names look like by-name handlers but name no object of
    // the form; they are plain members so that the by-name binding skips them.
    void on_actionDraw_Orbit_triggered();
    void on_actionLog_file_triggered();
    void on_action_Area_of_FOV_triggered();
    void on_action_Show_SettingFile_triggered();
    void on_XRS_clicked(bool checked);

signals:
    // To the observation view.
    void animationStart();
    void animationStop();
    void saveImage_signal();
    void viewMode_signal(QString);
    void setTime_signal(SpiceDouble, SpiceDouble, SpiceDouble);
    void setFrame_signal(QString);
    void drawEarthVec_signal(GLboolean);
    void drawSunVec_signal(GLboolean);
    void setInst_signal(QString);
    void setReadedfile_signal(QString);
    void setMode_signal(QString);
    void createLogFile_signal(GLboolean);
    void setTarget_signal(QString);
    void drawAreaOfFOV_signal(GLboolean);
    void setIsChangeVal_signal(GLboolean);
    void setInputPosAndAtt_signal(SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble);
    void isDrawFootprints_signal(GLboolean);
    void initializeFootprintsInfo_signal();
    void setSC_signal(QString);
    void stepChanged_signal(GLint);
    void isDrawShadow_signal(GLboolean);
    void drawCenterOfFOV_signal(GLboolean);
    void setLoadSCMTLFile_signal(QString);
    void setLoadSCModelFile_signal(QString);
    void setLoadTargetMTLFile_signal(QString);
    void setLoadTargetModelFile_signal(QString);
    void getResolutionOfModel_signal();
    void setSwingParameters_signal(SpiceInt, SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble,
                                   SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble);
    void setAutoDrawFootprintsDuringScan_signal(GLboolean);
    void isComputeSubPolygon_signal(GLboolean);
    void drawOverlay_signal(GLboolean);
    void drawFootprintsOnTarget_signal();
    void sendPolygonID_signal();
    void draw_NIRS_LINE_signal(bool);
    void draw_LIDAR_LINE_signal(bool);
    void setFOVLength_signal(GLfloat);

    // To the main window itself.
    void startAnimation_signal();

    // To the captured-image panel.
    void openImage_signal(QString);

    // To the secondary windows.
    void setKernelList_signal(QStringList);
    void setSPKParam_signal(QString, QString, QString);
    void setCKParam_signal(QString, SpiceInt);
    void setInputDataFileName_signal(QString);
    void sendSPKData_signal(SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble);
    void sendCKData_signal(SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble);
    void openDBWindow_signal(QString);
    void sendLoadKernels_signal(QStringList);
    void getTargetName_signal(QString);

    // Connected to nothing.
    void setTimeRange_signal(QDateTime, QDateTime, SpiceDouble, SpiceDouble);
    void scanStop_signal();
    void changeValues_signal(SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble);
    void SPKTextSetting_signal();
    void CKTextSetting_signal();
    void createSPKSettingFile_signal();
    void createCKSettingFile_signal();

public slots:
    // Read-outs of the observation view.
    void setWindowTime_slot(SpiceDouble et);
    void setWindowPos_slot(SpiceDouble x, SpiceDouble y, SpiceDouble z);
    void setWindowBoresight_slot(SpiceDouble a, SpiceDouble b, SpiceDouble c);
    void setWindowPosAndAtt_slot(SpiceDouble x, SpiceDouble y, SpiceDouble z, SpiceDouble roll, SpiceDouble pitch,
                                 SpiceDouble yaw);
    void setWindowDisEarthtoSC_slot(SpiceDouble au);
    void setWindowDisTargettoSC_slot(SpiceDouble km);
    void setWindowIll_slot(SpiceDouble phase, SpiceDouble incidence, SpiceDouble emission, SpiceBoolean found);
    void getSubSCPoint_slot(SpiceInt polygonId);
    void changeKeyStroke_slot(SpiceDouble x, SpiceDouble y, SpiceDouble z, SpiceDouble roll, SpiceDouble pitch,
                              SpiceDouble yaw);
    void notFoundInst_slot();
    void finishedAnim_slot();
    void startAnimation_slot();

    // The captured-image panel's report.
    void isOpenedImageFile_slot(GLboolean opened);

    // Answers to the database window's getter signals.
    QString getSCName_slot();
    SpiceInt getSCID_slot();
    QString getSCFrame_slot();
    QString getTargetName_slot();
    SpiceInt getTargetID_slot();
    QString getBodyFixed_slot();

    // The kernel tools' data-entry windows.
    void getSPKData_slot();
    void getCKData_slot();
    void isAutoRecordSPK_slot(SpiceBoolean on);
    void isAutoRecordCK_slot(SpiceBoolean on);
    void succeededSPKKernel_slot(SpiceBoolean succeeded);
    void succeededCKKernel_slot(SpiceBoolean succeeded);
    void sendDataName_slot(QString spk, QString ck);
    void sendSPKDataName_slot(QString name);
    void sendCKDataName_slot(QString name);
    void makeSettingFile_slot();

    void setScanTimeRange_slot(QDateTime start, QDateTime end, SpiceInt step);
    void setFootprintsOfinstOnSC_slot(QString spacecraft, QString instrument);

    // The three processes.
    void MKSPKfinished(int exitCode, QProcess::ExitStatus exitStatus);
    void MKSPKerror(QProcess::ProcessError error);
    void MKSPKreadyReadStandardOutput();
    void MKSPKreadyReadStandardError();
    void MSOPCKfinished(int exitCode, QProcess::ExitStatus exitStatus);
    void MSOPCKerror(QProcess::ProcessError error);
    void MSOPCKreadyReadStandardOutput();
    void MSOPCKreadyReadStandardError();
    void RemoveFilefinished(int exitCode, QProcess::ExitStatus exitStatus);
    void RemoveFileerror(QProcess::ProcessError error);
    void RemoveFilereadyReadStandardOutput();
    void RemoveFilereadyReadStandardError();

private slots:
    // Bound by object name.
    void on_actionAbout_Qt_triggered();
    void on_action_About_triggered();
    void on_action_Quit_triggered();
    void on_action_Read_Kernels_triggered();
    void on_actionSave_Image_triggered();
    void on_action_Kernel_triggered();
    void on_actionDraw_Image_triggered();
    void on_actionMake_SPK_triggered();
    void on_actionMake_CK_triggered();
    void on_actionDraw_Center_triggered();
    void on_actionEarth_Vector_triggered();
    void on_actionSun_Vector_triggered();
    void on_actionDraw_Orbital_triggered();
    void on_actionInit_Footprints_triggered();
    void on_actionDraw_Shadow_triggered();
    void on_actionInstrument_Parameters_triggered();
    void on_actionOverlay_Image_triggered();
    void on_actionAccess_Data_Base_for_Observation_Data_triggered();
    void on_actionCompute_Subpolygon_triggered();
    void on_actionSelf_Shadow_triggered();
    void on_actionStore_the_Observed_area_triggered();
    void on_QUILLNOVAModecomboBox_currentIndexChanged(QString mode);
    void on_InstcomboBox_currentIndexChanged(QString name);
    void on_changeValuesCheckBox_clicked();
    void on_CheckNIRS_clicked(bool checked);
    void on_LIDAR_clicked(bool checked);
    void on_SCPosXdoubleSpinBox_valueChanged();
    void on_SCPosYdoubleSpinBox_valueChanged();
    void on_SCPosZdoubleSpinBox_valueChanged();
    void on_SCRolldoubleSpinBox_valueChanged();
    void on_SCPitchdoubleSpinBox_valueChanged();
    void on_SCYawdoubleSpinBox_valueChanged();
    void on_timeStepspinBox_valueChanged(QString text);
    void on_startUTCdateTimeEdit_dateTimeChanged();
    void on_endUTCdateTimeEdit_dateTimeChanged();
    void on_cameraButton_clicked();
    void on_positionButton_clicked();
    void on_PlayAnimButton_clicked();
    void on_stepGoButton_clicked();
    void on_stepBackButton_clicked();
    void on_closeImageButton_clicked();
    void on_SetDBpushButton_clicked();
    void on_OpenDBpushButton_clicked();
    void on_drawFootprintpushButton_clicked();
    void on_FOVLengthHorizontalSlider_sliderMoved(int position);

private:
    // The data-set load behind the File menu's read action: the file dialog, then loadDataSet.
    void readDataSet();
    // Does to the form and the receivers what one event of a load asks for.
    void replayLoadEvent(const DataSetLoadEvent& event);
    // The coverage of a load into the two epoch editors.
    void setTimeRange(const DataSetLoadEvent& coverage);

    // The connections between the main window, the view and the secondary windows.
    void connectWindows();
    // Reads both editors and the step box into the epoch fields.
    void readEpochControls();
    // Sends the stored epochs, with a clamped start first when the start precedes J2000.
    void sendTimes(SpiceDouble start);
    // The spin-box handlers' common rule.
    void sendHandSetState();
    // The six boxes of the spacecraft's position and attitude.
    QList<QDoubleSpinBox*> stateBoxes() const;
    // Empties the boxes of the position, of the attitude, or of both: the
    // shown epoch has no such state to put in them.
    void blankStateBoxes(bool position = true, bool attitude = true);
    // Puts one half of the view's state into its three boxes, and sends it to
    // the data-entry window that records it automatically.
    void showPosition(SpiceDouble x, SpiceDouble y, SpiceDouble z);
    void showAttitude(SpiceDouble roll, SpiceDouble pitch, SpiceDouble yaw);
    // Says in the status bar which kernel gives nothing at the shown epoch.
    void showEpochCoverage();
    // Says in the status bar why nothing went to a data-entry window.
    void reportNoStateToRecord(const QString& what);
    // Whether "Write Data" may send the position boxes (or the attitude
    // boxes); when they hold no state of the shown epoch, false, with the
    // reason in the status bar.
    bool isShownStateRecordable(bool position);

public:
    Ui::MainWindow* ui;
    instrumentonSCMainWindow* instrumentWindow = nullptr;
    ObservationDataManagementDBMainWindow* dbWindow = nullptr;
    InputAndMakeSPKKernelWindow* spkInputWindow = nullptr;
    InputAndMakeCKKernelWindow* ckInputWindow = nullptr;
    CKSetFileDialog* ckSetFileDialog = nullptr;
    SPKSetFileDialog* spkSetFileDialog = nullptr;
    QString frameName;
    QString scName;
    QString instName;
    SpiceInt instId = 0;
    QString pointingMode;
    QString startUTC;
    QString endUTC;
    SpiceDouble lastX = 0;
    SpiceDouble lastY = 0;
    SpiceDouble lastZ = 0;
    SpiceDouble lastRoll = 0;
    SpiceDouble lastPitch = 0;
    SpiceDouble lastYaw = 0;
    // Whether the position boxes and the attitude boxes hold the shown
    // epoch's state (from the kernels or typed); "Write Data" sends nothing
    // of a half that is not shown.
    bool isPositionShown = false;
    bool isAttitudeShown = false;
    SpiceDouble timeStep = 0;
    SpiceDouble startET = 0;
    SpiceDouble endET = 0;
    SpiceDouble currentET = 0;
    QProcess mkspkProcess;
    QProcess msopckProcess;
    int isChangeVal = 0;
    QString spkDataFileName;
    QString ckDataFileName;
    int isAnimating = 0;
    int autoRecordCK = 0;
    int autoRecordSPK = 0;
    KernelMainWindow* kernelWindow = nullptr;
    int imageOpened = 0;
    QProcess removeProcess;
    QString dbPath;
    // Everything data-set loads have gathered: kernels loaded, spacecraft,
    // instruments, target, coverage, DSK, models waiting for their names
    // (fields named as the main window's own: scId, targetId, targetName,
    // allLoadedFiles, coverageStartUTC ...). Every load adds to it.
    DataSetLoadState loadState;
    // In the status bar while the shown epoch has no spacecraft position or
    // no attitude: which of the two the kernels do not give there.
    StatusNote* epochCoverageLabel = nullptr;
};

#endif
