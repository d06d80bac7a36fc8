#include <QtTest>

#include <QComboBox>
#include <QTableWidget>

#include "../formcheck.h"
#include "databasedrawgl.h"
#include "observationdatamanagementdbmainwindow.h"

class TestDatabaseWindow : public QObject
{
    Q_OBJECT

private slots:
    void formAndSignatures()
    {
        ObservationDataManagementDBMainWindow w;
        QString problems = checkForm(&w, {
            {"ObservationDataManagementDBMainWindow", "QMainWindow", "windowTitle",
             "ObservationDataManagementMainWindow"},
            {"ObservationDataManagementDBMainWindow", "QMainWindow", "size", QSize(1071, 732)},
            {"ObservationDataManagementDBMainWindow", "QMainWindow", "animated", false},
            {"actionOpen_database", "QAction", "text", "Open database"},
            {"actionDatabase", "QAction", "text", "Database"},
            {"groupBox", "QGroupBox", "geometry", QRect(10, 0, 261, 491)},
            {"groupBox", "QGroupBox", "title", "Make Database"},
            {"label_2", "QLabel", "text", "Loaded files"},
            {"readFIleListWidget", "QListWidget", "geometry", QRect(0, 40, 261, 341)},
            {"widget_3", "QWidget", "geometry", QRect(0, 390, 251, 101)},
            {"MakepushButton", "QPushButton", "geometry", QRect(0, 70, 113, 32)},
            {"MakepushButton", "QPushButton", "text", "Make"},
            {"verticalLayoutWidget", "QWidget", "geometry", QRect(0, 0, 261, 61)},
            {"label_3", "QLabel", "text", "Instrument"},
            {"Instrumentlabel", "QLabel", "text", "None"},
            {"label", "QLabel", "text", "Project name"},
            {"projectLineEdit", "QLineEdit", "text", ""},
            {"targetOpenGLWidget", "DatabaseDrawGL", "geometry", QRect(590, 20, 420, 420)},
            {"widget", "QWidget", "geometry", QRect(280, 20, 301, 471)},
            {"groupBox_2", "QGroupBox", "title", "Search plan"},
            {"comboBox", "QComboBox", "geometry", QRect(0, 20, 121, 26)},
            {"lineEdit", "QLineEdit", "geometry", QRect(0, 50, 241, 21)},
            {"projectsTableWidget", "QTableWidget", "geometry", QRect(0, 80, 301, 181)},
            {"projectsTableWidget", "QTableWidget", "columnCount", 3},
            {"AddImagesPushButton", "QPushButton", "text", "Add images"},
            {"DetailpushButton", "QPushButton", "enabled", false},
            {"imagesListWidget", "QListWidget", "geometry", QRect(0, 290, 301, 181)},
            {"widget_2", "QWidget", "geometry", QRect(590, 450, 421, 31)},
            {"resetRegionButton", "QPushButton", "text", "Reset region"},
            {"ReadShapeModel", "QPushButton", "text", "Read model"},
            {"searchRegionPushButton", "QPushButton", "geometry", QRect(270, 0, 151, 32)},
            {"searchRegionPushButton", "QPushButton", "checkable", false},
            {"menubar", "QMenuBar", "geometry", QRect(0, 0, 1071, 22)},
            {"statusbar", "QStatusBar", nullptr, {}},
        });
        problems += checkMembers(&ObservationDataManagementDBMainWindow::staticMetaObject, {
            {Member::Signal, "getTargetModel_signal()"},
            {Member::Signal, "sendTargetModel_signal(DrawTargetModel*)"},
            {Member::Signal, "setTargetModel_signal()"},
            {Member::Signal, "setSearchRegionMode_signal(bool)"},
            {Member::Signal, "getSCName_signal()"},
            {Member::Signal, "getSCID_singal()"},
            {Member::Signal, "getSCFrame_signal()"},
            {Member::Signal, "getTargetName_signal()"},
            {Member::Signal, "getTargetID_signal()"},
            {Member::Signal, "getBodyFixed_signal()"},
            {Member::Signal, "sendObservedAreas_signal(QStringList)"},
            {Member::Signal, "resetRegion_signal()"},
            {Member::Slot, "openDBWindow_slot(QString)"},
            {Member::Slot, "sendLoadKernels_slot(QStringList)"},
            {Member::Slot, "on_readFIleListWidget_clicked(QModelIndex)"},
            {Member::Slot, "on_MakepushButton_clicked()"},
            {Member::Slot, "on_projectsTableWidget_clicked(QModelIndex)"},
            {Member::Slot, "on_imagesListWidget_clicked(QModelIndex)"},
            {Member::Slot, "on_AddImagesPushButton_clicked()"},
            {Member::Slot, "on_ReadShapeModel_clicked()"},
            {Member::Slot, "on_searchRegionPushButton_clicked(bool)"},
            {Member::Slot, "getPLAndImageMap_slot()"},
            {Member::Slot, "sendResultSearchImage_slot(QStringList)"},
            {Member::Slot, "on_resetRegionButton_clicked()"},
            {Member::Slot, "setReadFileToDBWindow_slot(QStringList)"},
            {Member::Slot, "on_LoadpushButton_clicked()"},
            {Member::Slot, "on_UnloadpushButton_clicked()"},
        });
        problems += checkMembers(&DatabaseDrawGL::staticMetaObject, {
            {Member::Signal, "getPLAndImageMap_signal()"},
            {Member::Signal, "sendResultSearchImage_signal(QStringList)"},
            {Member::Signal, "getTargetModel()"},
            {Member::Slot, "sendTargetModel_slot(DrawTargetModel*)"},
            {Member::Slot, "setSearchRegionMode_slot(bool)"},
            {Member::Slot, "sendObservedAreas_slot(QStringList)"},
            {Member::Slot, "resetRegion_slot()"},
        });
        QVERIFY2(problems.isEmpty(), qPrintable(problems));

        auto* combo = w.findChild<QComboBox*>("comboBox");
        QCOMPARE(combo->count(), 4);
        QCOMPARE(combo->itemText(1), QString("Insrument"));
        auto* table = w.findChild<QTableWidget*>("projectsTableWidget");
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("Project"));
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QString("Version"));
    }
};

QTEST_MAIN(TestDatabaseWindow)
#include "tst_databasewindow.moc"
