// The live connections of a constructed main window against the wiring
// table: every pair, with the receivers of each signal in connection order,
// and the slots bound by object name.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "cksetfiledialog.h"
#include "inputandmakeckkernelwindow.h"
#include "inputandmakespkkernelwindow.h"
#include "instrumentonscmainwindow.h"
#include "kernelmainwindow.h"
#include "observationdatamanagementdbmainwindow.h"
#include "spksetfiledialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <memory>
#include <vector>

namespace {

// One row of a wiring table. In the two connection tables, sender and receiver are keys of
// Wiring::named. In byName, the sender is an object name looked up with findChild and the receiver
// is always "main".
struct Connection
{
    const char* sender;
    // Written as the object dump prints it, with normalized parameter types. In byName a bare name
    // such as "triggered" stands for any parameter list of that signal.
    const char* signal;
    const char* receiver;
    // Full signature of the receiving slot, matched exactly against the third field of a dump
    // line.
    const char* slot;
};

// Made by setupUi, in this order.
const std::vector<Connection> formConnections = {
    {"main", "animationStart()", "view", "startAnimation()"},
    {"main", "animationStop()", "view", "stopAnimation()"},
    {"main", "saveImage_signal()", "view", "saveImage_slot()"},
    {"main", "viewMode_signal(QString)", "view", "viewMode_slot(QString)"},
    {"main", "setTime_signal(SpiceDouble,SpiceDouble,SpiceDouble)", "view", "setTime_slot(SpiceDouble,SpiceDouble,SpiceDouble)"},
    {"view", "finishedAnim_signal()", "view", "stopAnimation()"},
    {"view", "setWindowTime_signal(SpiceDouble)", "main", "setWindowTime_slot(SpiceDouble)"},
    {"view", "setWindowPos_signal(SpiceDouble,SpiceDouble,SpiceDouble)", "main", "setWindowPos_slot(SpiceDouble,SpiceDouble,SpiceDouble)"},
    {"view", "setWindowBoresight_signal(SpiceDouble,SpiceDouble,SpiceDouble)", "main", "setWindowBoresight_slot(SpiceDouble,SpiceDouble,SpiceDouble)"},
    {"view", "setWindowDisEarthtoSC_signal(SpiceDouble)", "main", "setWindowDisEarthtoSC_slot(SpiceDouble)"},
    {"view", "setWindowDisTargettoSC_signal(SpiceDouble)", "main", "setWindowDisTargettoSC_slot(SpiceDouble)"},
    {"main", "openImage_signal(QString)", "panel", "openImage_slot(QString)"},
    {"main", "setFrame_signal(QString)", "view", "setFrame_slot(QString)"},
    {"view", "finishedAnim_signal()", "main", "finishedAnim_slot()"},
    {"main", "drawEarthVec_signal(GLboolean)", "view", "drawEarthVec_slot(GLboolean)"},
    {"main", "drawSunVec_signal(GLboolean)", "view", "drawSunVec_slot(GLboolean)"},
    {"main", "setInst_signal(QString)", "view", "setInst_slot(QString)"},
    {"main", "setReadedfile_signal(QString)", "view", "setReadedfile_slot(QString)"},
    {"main", "setMode_signal(QString)", "view", "setMode_slot(QString)"},
    {"main", "createLogFile_signal(GLboolean)", "view", "createLogFile_slot(GLboolean)"},
    {"panel", "loadcontorImage_signal(QImage,QString)", "view", "loadcontorImage_slot(QImage,QString)"},
    {"main", "setTarget_signal(QString)", "view", "setTarget_slot(QString)"},
    {"view", "setWindowIll_signal(SpiceDouble,SpiceDouble,SpiceDouble,SpiceBoolean)", "main", "setWindowIll_slot(SpiceDouble,SpiceDouble,SpiceDouble,SpiceBoolean)"},
    {"main", "drawAreaOfFOV_signal(GLboolean)", "view", "drawAreaOfFOV_slot(GLboolean)"},
    {"view", "notFoundInst_signal()", "main", "notFoundInst_slot()"},
    {"view", "setWindowPosAndAtt_signal(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)", "main", "setWindowPosAndAtt_slot(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)"},
    {"main", "setIsChangeVal_signal(GLboolean)", "view", "setIsChangeVal_slot(GLboolean)"},
    {"main", "drawEarthVec_signal(GLboolean)", "view", "drawEarthVec_slot(GLboolean)"},
    {"main", "setInputPosAndAtt_signal(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)", "view", "setInputPosAndAtt_slot(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)"},
    {"view", "changeKeyStroke_signal(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)", "main", "changeKeyStroke_slot(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)"},
    {"main", "isDrawFootprints_signal(GLboolean)", "view", "isDrawFootprints_slot(GLboolean)"},
    {"main", "initializeFootprintsInfo_signal()", "view", "initializeFootprintsInfo_slot()"},
    {"main", "setSC_signal(QString)", "view", "setSC_slot(QString)"},
    {"main", "stepChanged_signal(GLint)", "view", "stepChanged_slot(GLint)"},
    {"main", "isDrawShadow_signal(GLboolean)", "view", "isDrawShadow_slot(GLboolean)"},
    {"panel", "isOpenedImageFile_signal(GLboolean)", "main", "isOpenedImageFile_slot(GLboolean)"},
    {"main", "drawCenterOfFOV_signal(GLboolean)", "view", "drawCenterOfFOV_slot(GLboolean)"},
    {"main", "setLoadSCMTLFile_signal(QString)", "view", "setLoadSCMTLFile_slot(QString)"},
    {"main", "setLoadSCModelFile_signal(QString)", "view", "setLoadSCModelFile_slot(QString)"},
    {"main", "setLoadTargetMTLFile_signal(QString)", "view", "setLoadTargetMTLFile_slot(QString)"},
    {"main", "setLoadTargetModelFile_signal(QString)", "view", "setLoadTargetModelFile_slot(QString)"},
    {"main", "getResolutionOfModel_signal()", "view", "getResolutionOfModel_slot()"},
    {"view", "getSubSCPoint_signal(SpiceInt)", "main", "getSubSCPoint_slot(SpiceInt)"},
    {"view", "getSubSCPoint_signal(SpiceInt)", "main", "getSubSCPoint_slot(SpiceInt)"},
    {"view", "drawFootprints_signal()", "view", "drawFootprintsOnTarget_slot()"},
    {"main", "startAnimation_signal()", "main", "startAnimation_slot()"},
    {"main", "setSwingParameters_signal(SpiceInt,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)", "view", "setSwingParameters_slot(SpiceInt,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)"},
    {"main", "setAutoDrawFootprintsDuringScan_signal(GLboolean)", "view", "setAutoDrawFootprintsDuringScan_slot(GLboolean)"},
    {"main", "isComputeSubPolygon_signal(GLboolean)", "view", "isComputeSubPolygon_slot(GLboolean)"},
    {"main", "drawOverlay_signal(GLboolean)", "view", "drawOverlay_slot(GLboolean)"},
    {"main", "drawFootprintsOnTarget_signal()", "view", "drawFootprintsOnTarget_slot()"},
    {"main", "sendPolygonID_signal()", "view", "sendPolygonID_slot()"}
};

// Made by the constructor after the form, in this order.
const std::vector<Connection> constructorConnections = {
    {"mkspkProcess", "finished(int,QProcess::ExitStatus)", "main", "MKSPKfinished(int,QProcess::ExitStatus)"},
    {"mkspkProcess", "error(QProcess::ProcessError)", "main", "MKSPKerror(QProcess::ProcessError)"},
    {"mkspkProcess", "readyReadStandardOutput()", "main", "MKSPKreadyReadStandardOutput()"},
    {"mkspkProcess", "readyReadStandardError()", "main", "MKSPKreadyReadStandardError()"},
    {"msopckProcess", "finished(int,QProcess::ExitStatus)", "main", "MSOPCKfinished(int,QProcess::ExitStatus)"},
    {"msopckProcess", "error(QProcess::ProcessError)", "main", "MSOPCKerror(QProcess::ProcessError)"},
    {"msopckProcess", "readyReadStandardOutput()", "main", "MSOPCKreadyReadStandardOutput()"},
    {"msopckProcess", "readyReadStandardError()", "main", "MSOPCKreadyReadStandardError()"},
    {"removeProcess", "finished(int,QProcess::ExitStatus)", "main", "RemoveFilefinished(int,QProcess::ExitStatus)"},
    {"removeProcess", "error(QProcess::ProcessError)", "main", "RemoveFileerror(QProcess::ProcessError)"},
    {"removeProcess", "readyReadStandardOutput()", "main", "RemoveFilereadyReadStandardOutput()"},
    {"removeProcess", "readyReadStandardError()", "main", "RemoveFilereadyReadStandardError()"},
    {"main", "setKernelList_signal(QStringList)", "kernelWindow", "setKernelList_slot(QStringList)"},
    {"view", "setInstrumentsParameters_signal(QString,QString,QString,QString,QString,QColor)", "instrumentWindow", "setInstrumentsParameters_slot(QString,QString,QString,QString,QString,QColor)"},
    {"main", "setSPKParam_signal(QString,QString,QString)", "spkSetFileDialog", "setSPKParam_slot(QString,QString,QString)"},
    {"main", "setCKParam_signal(QString,SpiceInt)", "ckSetFileDialog", "setCKParam_slot(QString,SpiceInt)"},
    {"kernelWindow", "setLSKFile_signal(QString)", "spkSetFileDialog", "setLSKFile_slot(QString)"},
    {"kernelWindow", "setLSKFile_signal(QString)", "ckSetFileDialog", "setLSKFile_slot(QString)"},
    {"kernelWindow", "setSCLKFile_signal(QString)", "ckSetFileDialog", "setSCLKFile_slot(QString)"},
    {"kernelWindow", "setFKFile_signal(QString)", "spkSetFileDialog", "setFKFile_slot(QString)"},
    {"kernelWindow", "setFKFile_signal(QString)", "ckSetFileDialog", "setFKFile_slot(QString)"},
    {"main", "setInputDataFileName_signal(QString)", "spkSetFileDialog", "setInputDataFileName_slot(QString)"},
    {"main", "setSPKParam_signal(QString,QString,QString)", "spkInputWindow", "setSPKParam_slot(QString,QString,QString)"},
    {"main", "setCKParam_signal(QString,SpiceInt)", "ckInputWindow", "setCKParam_slot(QString,SpiceInt)"},
    {"kernelWindow", "setFKFile_signal(QString)", "spkInputWindow", "setFKFile_slot(QString)"},
    {"kernelWindow", "setLSKFile_signal(QString)", "spkInputWindow", "setLSKFile_slot(QString)"},
    {"kernelWindow", "setFKFile_signal(QString)", "ckInputWindow", "setFKFile_slot(QString)"},
    {"kernelWindow", "setLSKFile_signal(QString)", "ckInputWindow", "setLSKFile_slot(QString)"},
    {"kernelWindow", "setSCLKFile_signal(QString)", "ckInputWindow", "setSCLKFile_slot(QString)"},
    {"spkInputWindow", "getSPKData_signal()", "main", "getSPKData_slot()"},
    {"ckInputWindow", "getCKData_signal()", "main", "getCKData_slot()"},
    {"main", "sendSPKData_signal(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)", "spkInputWindow", "sendSPKData_slot(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)"},
    {"main", "sendCKData_signal(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)", "ckInputWindow", "sendCKData_slot(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)"},
    {"main", "draw_NIRS_LINE_signal(bool)", "view", "draw_NIRS_LINE_slot(bool)"},
    {"main", "draw_LIDAR_LINE_signal(bool)", "view", "draw_LIDAR_LINE_slot(bool)"},
    {"dbWindow", "getSCName_signal()", "main", "getSCName_slot()"},
    {"dbWindow", "getSCID_singal()", "main", "getSCID_slot()"},
    {"dbWindow", "getSCFrame_signal()", "main", "getSCFrame_slot()"},
    {"dbWindow", "getTargetName_signal()", "main", "getTargetName_slot()"},
    {"dbWindow", "getTargetID_signal()", "main", "getTargetID_slot()"},
    {"dbWindow", "getBodyFixed_signal()", "main", "getBodyFixed_slot()"},
    {"main", "setFOVLength_signal(GLfloat)", "view", "setFOVLength_slot(GLfloat)"},
    {"main", "openDBWindow_signal(QString)", "dbWindow", "openDBWindow_slot(QString)"},
    {"main", "sendLoadKernels_signal(QStringList)", "dbWindow", "sendLoadKernels_slot(QStringList)"},
    {"dbWindow", "getTargetModel_signal()", "view", "getTargetModel_slot()"},
    {"view", "setWindowPos_signal(SpiceDouble,SpiceDouble,SpiceDouble)", "main", "setWindowBoresight_slot(SpiceDouble,SpiceDouble,SpiceDouble)"},
    {"instrumentWindow", "setIsDrawFootprint_signal(QString,SpiceBoolean)", "view", "setIsDrawFootprint_signal(QString,SpiceBoolean)"},
    {"spkInputWindow", "isAutoRecordSPK_signal(SpiceBoolean)", "main", "isAutoRecordSPK_slot(SpiceBoolean)"},
    {"ckInputWindow", "isAutoRecordCK_signal(SpiceBoolean)", "main", "isAutoRecordCK_slot(SpiceBoolean)"}
};

// Slots bound by object name: object, signal, slot of the main window.
const std::vector<Connection> byName = {
    {"actionAbout_Qt", "triggered", "main", "on_actionAbout_Qt_triggered()"},
    {"action_About", "triggered", "main", "on_action_About_triggered()"},
    {"action_Quit", "triggered", "main", "on_action_Quit_triggered()"},
    {"action_Read_Kernels", "triggered", "main", "on_action_Read_Kernels_triggered()"},
    {"actionSave_Image", "triggered", "main", "on_actionSave_Image_triggered()"},
    {"action_Kernel", "triggered", "main", "on_action_Kernel_triggered()"},
    {"actionDraw_Image", "triggered", "main", "on_actionDraw_Image_triggered()"},
    {"actionMake_SPK", "triggered", "main", "on_actionMake_SPK_triggered()"},
    {"actionMake_CK", "triggered", "main", "on_actionMake_CK_triggered()"},
    {"actionDraw_Center", "triggered", "main", "on_actionDraw_Center_triggered()"},
    {"actionEarth_Vector", "triggered", "main", "on_actionEarth_Vector_triggered()"},
    {"actionSun_Vector", "triggered", "main", "on_actionSun_Vector_triggered()"},
    {"actionDraw_Orbital", "triggered", "main", "on_actionDraw_Orbital_triggered()"},
    {"actionInit_Footprints", "triggered", "main", "on_actionInit_Footprints_triggered()"},
    {"actionDraw_Shadow", "triggered", "main", "on_actionDraw_Shadow_triggered()"},
    {"actionInstrument_Parameters", "triggered", "main", "on_actionInstrument_Parameters_triggered()"},
    {"actionOverlay_Image", "triggered", "main", "on_actionOverlay_Image_triggered()"},
    {"actionAccess_Data_Base_for_Observation_Data", "triggered", "main",
     "on_actionAccess_Data_Base_for_Observation_Data_triggered()"},
    {"actionCompute_Subpolygon", "triggered", "main", "on_actionCompute_Subpolygon_triggered()"},
    {"actionSelf_Shadow", "triggered", "main", "on_actionSelf_Shadow_triggered()"},
    {"actionStore_the_Observed_area", "triggered", "main", "on_actionStore_the_Observed_area_triggered()"},
    {"QUILLNOVAModecomboBox", "currentIndexChanged(QString)", "main",
     "on_QUILLNOVAModecomboBox_currentIndexChanged(QString)"},
    {"InstcomboBox", "currentIndexChanged(QString)", "main", "on_InstcomboBox_currentIndexChanged(QString)"},
    {"changeValuesCheckBox", "clicked", "main", "on_changeValuesCheckBox_clicked()"},
    {"CheckNIRS", "clicked(bool)", "main", "on_CheckNIRS_clicked(bool)"},
    {"LIDAR", "clicked(bool)", "main", "on_LIDAR_clicked(bool)"},
    {"SCPosXdoubleSpinBox", "valueChanged(double)", "main", "on_SCPosXdoubleSpinBox_valueChanged()"},
    {"SCPosYdoubleSpinBox", "valueChanged(double)", "main", "on_SCPosYdoubleSpinBox_valueChanged()"},
    {"SCPosZdoubleSpinBox", "valueChanged(double)", "main", "on_SCPosZdoubleSpinBox_valueChanged()"},
    {"SCRolldoubleSpinBox", "valueChanged(double)", "main", "on_SCRolldoubleSpinBox_valueChanged()"},
    {"SCPitchdoubleSpinBox", "valueChanged(double)", "main", "on_SCPitchdoubleSpinBox_valueChanged()"},
    {"SCYawdoubleSpinBox", "valueChanged(double)", "main", "on_SCYawdoubleSpinBox_valueChanged()"},
    {"timeStepspinBox", "valueChanged(QString)", "main", "on_timeStepspinBox_valueChanged(QString)"},
    {"startUTCdateTimeEdit", "dateTimeChanged(QDateTime)", "main", "on_startUTCdateTimeEdit_dateTimeChanged()"},
    {"endUTCdateTimeEdit", "dateTimeChanged(QDateTime)", "main", "on_endUTCdateTimeEdit_dateTimeChanged()"},
    {"cameraButton", "clicked", "main", "on_cameraButton_clicked()"},
    {"positionButton", "clicked", "main", "on_positionButton_clicked()"},
    {"PlayAnimButton", "clicked", "main", "on_PlayAnimButton_clicked()"},
    {"stepGoButton", "clicked", "main", "on_stepGoButton_clicked()"},
    {"stepBackButton", "clicked", "main", "on_stepBackButton_clicked()"},
    {"closeImageButton", "clicked", "main", "on_closeImageButton_clicked()"},
    {"SetDBpushButton", "clicked", "main", "on_SetDBpushButton_clicked()"},
    {"OpenDBpushButton", "clicked", "main", "on_OpenDBpushButton_clicked()"},
    {"drawFootprintpushButton", "clicked", "main", "on_drawFootprintpushButton_clicked()"},
    {"FOVLengthHorizontalSlider", "sliderMoved(int)", "main", "on_FOVLengthHorizontalSlider_sliderMoved(int)"},
};

// One receiver of one signal, as the sender's object dump lists it.
struct Link
{
    // The signature from the most recent "signal:" line above this receiver in the dump.
    QString signal;
    // The receiver's object name, not its class. This is why SetUpTestSuite renames every tabled
    // object to its table key.
    QString receiver;
    QString slot;
    // Lets two std::vector<Link> compare with ==, element by element and in order, so a receiver
    // out of place fails just like a missing one.
    bool operator==(const Link& o) const { return signal == o.signal && receiver == o.receiver && slot == o.slot; }
};

// Holds the messages of a single dumpObjectInfo call. outgoing clears it first so earlier dumps
// cannot mix in.
QStringList dumpLines;

// Keeps every message whatever its type. It is installed only for the length of one dump.
void collectDump(QtMsgType, const QMessageLogContext&, const QString& text)
{
    dumpLines << text;
}

// The outgoing connections of an object, in the order the object keeps them
// (per signal, the order in which they were made).
std::vector<Link> outgoing(QObject* sender)
{
    // Without this, links from the previous sender would be parsed again and credited to this one.
    dumpLines.clear();
    // dumpObjectInfo writes through the Qt message handler, so swapping in collectDump captures
    // the text. The previous handler is put back straight after.
    QtMessageHandler previous = qInstallMessageHandler(collectDump);
    sender->dumpObjectInfo();
    qInstallMessageHandler(previous);

    // Static so each pattern compiles once across the many calls. It matches a header such as
    // "signal: clicked(bool)".
    static const QRegularExpression signalLine("^\\s*signal: (\\S+)$");
    // The three captures are the receiver's class, its object name and the slot signature. Only
    // the last two are kept.
    static const QRegularExpression receiverLine("^\\s*--> (\\S+)::(\\S+) (\\S+)$");
    std::vector<Link> links;
    QString signal;
    // Lines before the "SIGNALS OUT" header, such as the object tree, are skipped. Reading stops
    // at "SIGNALS IN" so incoming connections are never taken as outgoing.
    bool inSignals = false;
    for (const QString& line : dumpLines) {
        if (line.contains("SIGNALS OUT")) {
            inSignals = true;
            continue;
        }
        if (line.contains("SIGNALS IN"))
            break;
        if (!inSignals)
            continue;
        // A signal header sets the signal for every receiver line that follows, until the next
        // header.
        const auto s = signalLine.match(line);
        if (s.hasMatch()) {
            signal = s.captured(1);
            continue;
        }
        // Lines that fit neither pattern are dropped. A receiver line seen before any header would
        // carry an empty signal.
        const auto r = receiverLine.match(line);
        if (r.hasMatch())
            links.push_back({signal, r.captured(2), r.captured(3)});
    }
    // The links come back in dump order: signals as the dump lists them, and receivers of one
    // signal in the order they were connected.
    return links;
}

// All tests in the suite share one QApplication and one MainWindow, built once and never shown.
// The object renames made here therefore hold in every test.
class Wiring : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // argc and argv are static because QApplication keeps references to them, and they must
        // stay valid for as long as the application exists.
        static int argc = 1;
        static char name[] = "tst_mainwindow_wiring";
        static char* argv[] = {name, nullptr};
        // The application must exist before the first widget is created.
        app = new QApplication(argc, argv);
        // The window is constructed but never shown. Only its connections and getter answers are
        // examined.
        window = new MainWindow();
        // Unique names for the dumps: the two data-entry windows make set-file
        // dialogs of their own, of the same classes as the main window's.
        named = {
            {"main", window},
            {"view", window->ui->GLwidget},
            {"panel", window->ui->drawImageWidget},
            {"kernelWindow", window->kernelWindow},
            {"instrumentWindow", window->instrumentWindow},
            {"dbWindow", window->dbWindow},
            {"spkSetFileDialog", window->spkSetFileDialog},
            {"ckSetFileDialog", window->ckSetFileDialog},
            {"spkInputWindow", window->spkInputWindow},
            {"ckInputWindow", window->ckInputWindow},
            {"mkspkProcess", &window->mkspkProcess},
            {"msopckProcess", &window->msopckProcess},
            {"removeProcess", &window->removeProcess},
        };
        // Each object is renamed to its key so that the dump's receiver names equal the table
        // keys. The rename comes after construction, so connections already made are unaffected.
        for (auto it = named.begin(); it != named.end(); ++it)
            it.value()->setObjectName(it.key());
    }

    // The window is deleted before the application, because widgets must go while a QApplication
    // still exists.
    static void TearDownTestSuite()
    {
        delete window;
        delete app;
    }

    static QApplication* app;
    static MainWindow* window;
    // QMap keeps its keys sorted, so the tests visit objects alphabetically, not in the order the
    // map was filled.
    static QMap<QString, QObject*> named;
};

QApplication* Wiring::app = nullptr;
MainWindow* Wiring::window = nullptr;
QMap<QString, QObject*> Wiring::named;

// Formats links as "receiver slot" pairs joined by commas, for failure messages. An empty list
// gives an empty string, which shows as a blank "live:" line.
QString describe(const std::vector<Link>& links)
{
    QStringList out;
    for (const Link& l : links)
        out << l.receiver + " " + l.slot;
    return out.join(", ");
}

// Groups both tables by sender and signal, reads the live links of every named object, and
// compares each group as an ordered list.
TEST_F(Wiring, EveryTabledConnectionIsLiveWithItsReceiversInOrder)
{
    // Form rows come first, then constructor rows. This way, for a signal connected in both
    // places, the expected receiver order matches the order the connections were made.
    std::vector<Connection> table = formConnections;
    table.insert(table.end(), constructorConnections.begin(), constructorConnections.end());
    // The row counts are pinned so that adding or dropping a row without updating the totals fails
    // here. 52 + 49 gives the 101 checked below.
    ASSERT_EQ(formConnections.size(), 52u);
    ASSERT_EQ(constructorConnections.size(), 49u);

    // Expected receivers per (sender, signal), in the order the table makes them.
    QMap<QString, std::vector<Link>> expected;
    // The key is "sender|signal", for example "main|drawEarthVec_signal(GLboolean)". A row listed
    // twice pushes two links, so the live list must hold that receiver twice as well.
    for (const Connection& c : table)
        expected[QString(c.sender) + "|" + c.signal].push_back({c.signal, c.receiver, c.slot});

    // Only receivers among the named objects are kept. Links to any other object are ignored, both
    // in the comparison and in the untabled check.
    QMap<QString, std::vector<Link>> live;
    for (auto it = named.cbegin(); it != named.cend(); ++it)
        for (const Link& l : outgoing(it.value()))
            if (named.contains(l.receiver))
                live[it.key() + "|" + l.signal].push_back(l);

    // Adds up the live links found under tabled keys. This reaches exactly 101 only when every
    // group has as many links as the table rows. An extra live link under a tabled key raises the
    // count and also fails the comparison.
    int counted = 0;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // A key with no live links gives an empty vector, so the comparison then reports the whole
        // expected list as missing.
        const std::vector<Link> got = live.value(it.key());
        // Uses Link::operator== element by element, so both the set of receivers and their order
        // must match.
        EXPECT_TRUE(got == it.value()) << qPrintable(it.key()) << "\n  expected: " << qPrintable(describe(it.value()))
                                       << "\n  live:     " << qPrintable(describe(got));
        counted += int(got.size());
    }
    // The total is checked as well as each group, since it adds up the sizes of the live lists.
    EXPECT_EQ(counted, 101);

    // Nothing beyond the table leaves the main window for the view, the panel
    // or a secondary window.
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        // Only signals sent by the main window are checked for extras. Connections from the main
        // window to itself are allowed through.
        if (!it.key().startsWith("main|") || expected.contains(it.key()))
            continue;
        // Every receiver of an untabled main-window signal that is not the main window itself is
        // reported as its own failure.
        for (const Link& l : it.value())
            if (l.receiver != "main")
                ADD_FAILURE() << "untabled connection " << qPrintable(it.key()) << " -> "
                              << qPrintable(l.receiver + " " + l.slot);
    }
}

// For each by-name row, the object must reach its main-window slot exactly once. Across all listed
// objects, no main-window slot may be reached more than once.
TEST_F(Wiring, ByNameSlotsAreBoundOnceToTheirObjects)
{
    // Counts main-window links by slot name across every listed object. A slot bound from two
    // objects, or twice from one, shows up as a count above 1.
    QMap<QString, int> boundSlots;
    for (const Connection& c : byName) {
        // The search is recursive by object name. These are form names, which the renames in
        // SetUpTestSuite do not touch.
        QObject* object = window->findChild<QObject*>(c.sender);
        // ASSERT ends the test at the first missing object. Later rows are not checked.
        ASSERT_NE(object, nullptr) << c.sender;
        int hits = 0;
        for (const Link& l : outgoing(object)) {
            if (l.receiver != "main")
                continue;
            ++boundSlots[l.slot];
            // A full signature must match exactly. A bare name matches by prefix: "clicked"
            // matches both "clicked()" and "clicked(bool)", but not "clickedTwice()".
            if (l.slot == c.slot && (l.signal == c.signal || l.signal.startsWith(QString(c.signal) + "(")))
                ++hits;
        }
        // Zero means the handler is not bound under that signal. Two means it is bound under two
        // overloads.
        EXPECT_EQ(hits, 1) << c.sender << " " << c.slot;
    }
    // Each key here comes from a link that was seen, so every value is at least 1, and only
    // exactly 1 passes.
    for (auto it = boundSlots.cbegin(); it != boundSlots.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << qPrintable(it.key());

    // The twin actions of the same texts, and the objects without a handler,
    // reach nothing of the main window.
    for (const char* silent : {"action_Read_Kernels_", "actionInstrument_Parameters_", "actionDraw_Contour",
                               "FootprintCheckBox", "DBPathlineEdit"}) {
        // Each name must exist in the form. The check then only requires that none of its outgoing
        // links reach the main window.
        QObject* object = window->findChild<QObject*>(silent);
        ASSERT_NE(object, nullptr) << silent;
        for (const Link& l : outgoing(object))
            EXPECT_NE(l.receiver, "main") << silent << " " << qPrintable(l.slot);
    }
}

// The values returned depend on the main window's initial state after construction.
TEST_F(Wiring, GetterSignalsAnswerAtOnceWithTheMainWindowsValues)
{
    // Each getter has one receiver over a direct connection, so an emission
    // returns the main window's value. Invoked through the meta-object, as
    // the database window's own emission would run.
    QString frame;
    // A signal with a return type gives back what its connected slot returns. Q_RETURN_ARG must
    // name the signal's return type exactly, or invokeMethod fails and returns false.
    ASSERT_TRUE(QMetaObject::invokeMethod(window->dbWindow, "getSCFrame_signal", Qt::DirectConnection,
                                          Q_RETURN_ARG(QString, frame)));
    EXPECT_EQ(frame, "HAYABUSA_HP");
    QString sc;
    ASSERT_TRUE(QMetaObject::invokeMethod(window->dbWindow, "getSCName_signal", Qt::DirectConnection,
                                          Q_RETURN_ARG(QString, sc)));
    EXPECT_EQ(sc, "HAYABUSA");
    QString bodyFixed;
    ASSERT_TRUE(QMetaObject::invokeMethod(window->dbWindow, "getBodyFixed_signal", Qt::DirectConnection,
                                          Q_RETURN_ARG(QString, bodyFixed)));
    EXPECT_EQ(bodyFixed, "_FIXED");
}

// One captured message together with where the message log context says it was written.
struct LoggedLine
{
    QString text, file, function;
    // context.line is 0 when the build supplies no log context, so EXPECT_GT below fails in that
    // case.
    int line;
};
QVector<LoggedLine> loggedLines;

// In release builds the context is usually empty unless QT_MESSAGELOGCONTEXT is defined. An empty
// file or function then fails the checks in the test below.
void collectLogged(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    loggedLines.append({text, QString::fromUtf8(context.file), QString::fromUtf8(context.function), context.line});
}

// Each getter, when invoked through its signal, must print exactly one debug line: its value,
// tagged with the source file, line and function of the slot.
TEST_F(Wiring, GetterDebugLinesCarryTheSlotsSourceLocation)
{
    // In every build type, Release included: the value, where it was written.
    const struct
    {
        const char* signal;
        const char* slot;
        // The exact message text, with the quotes qDebug puts around a QString.
        QString value;
    } getters[] = {
        {"getSCFrame_signal", "getSCFrame_slot", "\"HAYABUSA_HP\""},
        {"getTargetName_signal", "getTargetName_slot", "\"\""},
        {"getBodyFixed_signal", "getBodyFixed_slot", "\"_FIXED\""},
    };
    for (const auto& g : getters) {
        // Labels each failure with the slot being checked, since one loop covers all three.
        SCOPED_TRACE(g.slot);
        loggedLines.clear();
        // The handler is installed only around the call, so messages from elsewhere do not land in
        // loggedLines.
        QtMessageHandler previous = qInstallMessageHandler(collectLogged);
        QString answer;
        const bool invoked = QMetaObject::invokeMethod(window->dbWindow, g.signal, Qt::DirectConnection,
                                                       Q_RETURN_ARG(QString, answer));
        // The handler is restored before any ASSERT runs. An early return from a failed ASSERT
        // therefore never leaves collectLogged installed.
        qInstallMessageHandler(previous);
        ASSERT_TRUE(invoked);
        // A second line, such as another debug print in the slot, fails this as surely as a
        // missing one.
        ASSERT_EQ(loggedLines.size(), 1);
        const LoggedLine& logged = loggedLines.first();
        EXPECT_EQ(logged.text, g.value);
        // Compares only the end of the path, since the recorded file name may carry a
        // build-specific prefix.
        EXPECT_TRUE(logged.file.endsWith("app/mainwindow_glue.cpp")) << qPrintable(logged.file);
        EXPECT_GT(logged.line, 0);
        // "contains" is used because the recorded function name includes the return type and
        // parameters around "MainWindow::" and the slot's name.
        EXPECT_TRUE(logged.function.contains(QString("MainWindow::") + g.slot)) << qPrintable(logged.function);
    }
}

} // namespace
