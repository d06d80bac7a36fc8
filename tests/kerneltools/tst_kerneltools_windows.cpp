#include <QtTest>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTableWidget>
#include <QTextEdit>

#include "../formcheck.h"
#include "cksetfiledialog.h"
#include "createckdialog.h"
#include "createspkdialog.h"
#include "inputandmakeckkernelwindow.h"
#include "inputandmakespkkernelwindow.h"
#include "kerneldialog.h"
#include "kernelmainwindow.h"
#include "spicetoolkit.h"
#include "spksetfiledialog.h"

namespace {
QString readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

SpiceDouble et(const char* utc)
{
    SpiceDouble value = 0;
    utc2et_c(utc, &value);
    return value;
}
} // namespace

class TestKernelToolsWindows : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir work;
    QString startDir;

private slots:
    void initTestCase()
    {
        char action[] = "IGNORE";
        erract_c("SET", 0, action);
        furnsh_c(QUILL_SHARED_DATA "/generic/naif0012.tls");
        QVERIFY(work.isValid());
        startDir = QDir::currentPath();
        // Setup and data files go to the working directory.
        QDir::setCurrent(work.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, work.path());
    }
    void cleanupTestCase() { QDir::setCurrent(startDir); }

    void kernelMainWindowForm()
    {
        KernelMainWindow w;
        const QString problems = checkForm(&w, {
            {"KernelMainWindow", "QMainWindow", "windowTitle", "Show loaded Kernels"},
            {"KernelMainWindow", "QMainWindow", "size", QSize(450, 538)},
            {"action_Breif", "QAction", "text", "&Brief Kernel"},
            {"actionDelete_Kernel", "QAction", "text", "delete Kernel"},
            {"centralwidget", "QWidget", nullptr, {}},
            {"kerneltableWidget", "QTableWidget", "geometry", QRect(10, 10, 430, 441)},
            {"kerneltableWidget", "QTableWidget", "columnCount", 3},
            {"kerneltableWidget", "QTableWidget", "lineWidth", 10},
            {"kerneltableWidget", "QTableWidget", "showDropIndicator", false},
            {"CloseButton", "QPushButton", "geometry", QRect(190, 460, 91, 31)},
            {"CloseButton", "QPushButton", "text", "Close"},
            {"CloseButton", "QPushButton", "default", true},
            {"menubar", "QMenuBar", nullptr, {}},
            {"menuFile", "QMenu", "title", "File"},
            {"statusbar", "QStatusBar", nullptr, {}},
        });
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(w.font().family(), QString("Verdana"));
        QCOMPARE(w.font().pointSize(), 14);
        auto* table = w.findChild<QTableWidget*>("kerneltableWidget");
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("SPICE Kernel Name"));
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QString("Load"));
        QCOMPARE(table->columnWidth(0), 320);
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(KernelMainWindow::shownKernelName("/data/spk/orbit.bsp"), QString("...spk/orbit.bsp"));
        QCOMPARE(KernelMainWindow::shownKernelName("/orbit.bsp"), QString(".../orbit.bsp"));

        const QString members = checkMembers(&KernelMainWindow::staticMetaObject, {
            {Member::Signal, "setLSKFile_signal(QString)"},
            {Member::Signal, "setSCLKFile_signal(QString)"},
            {Member::Signal, "setFKFile_signal(QString)"},
            {Member::Slot, "setKernelList_slot(QStringList)"},
            {Member::Slot, "kernelLoad(int)"},
            {Member::Slot, "on_CloseButton_clicked()"},
            {Member::Slot, "on_action_Breif_triggered()"},
            {Member::Slot, "on_actionDelete_Kernel_triggered()"},
        });
        QVERIFY2(members.isEmpty(), qPrintable(members));
    }

    void setFileDialogForms()
    {
        SPKSetFileDialog spk;
        CKSetFileDialog ck;
        QString problems = checkForm(&spk, {
            {"SPKSetFileDialog", "QDialog", "windowTitle", "SPKSetFileDialog"},
            {"SPKSetFileDialog", "QDialog", "size", QSize(442, 408)},
            {"SPKSetFileDialog", "QDialog", "minimumSize", QSize(442, 408)},
            {"SPKSetTextEdit", "QTextEdit", "geometry", QRect(10, 10, 421, 342)},
            {"OKButton", "QPushButton", "geometry", QRect(230, 370, 101, 32)},
            {"OKButton", "QPushButton", "text", "&OK"},
            {"OKButton", "QPushButton", "default", true},
            {"CancelButton", "QPushButton", "geometry", QRect(330, 370, 101, 32)},
            {"CancelButton", "QPushButton", "text", "&Cancel"},
        });
        problems += checkForm(&ck, {
            {"CKSetFileDialog", "QDialog", "windowTitle", "CKSetFileDialog"},
            {"CKSetFileDialog", "QDialog", "size", QSize(442, 408)},
            {"CKSetTextEdit", "QTextEdit", "geometry", QRect(10, 10, 421, 341)},
            {"OKButton", "QPushButton", "text", "&OK"},
            {"CancelButton", "QPushButton", "text", "&Cancel"},
        });
        problems += checkMembers(&SPKSetFileDialog::staticMetaObject, {
            {Member::Slot, "setSPKParam_slot(QString,QString,QString)"},
            {Member::Slot, "setSPKParam(QString,QString,QString)"},
            {Member::Slot, "setLSKFile_slot(QString)"},
            {Member::Slot, "setFKFile_slot(QString)"},
            {Member::Slot, "setInputDataFileName_slot(QString)"},
            {Member::Slot, "SPKTextSettingFile_slot()"},
            {Member::Slot, "createSPKSettingFile_slot()"},
            {Member::Slot, "on_OKButton_clicked()"},
            {Member::Slot, "on_CancelButton_clicked()"},
        });
        problems += checkMembers(&CKSetFileDialog::staticMetaObject, {
            {Member::Slot, "setCKParam_slot(QString,SpiceInt)"},
            {Member::Slot, "setLSKFile_slot(QString)"},
            {Member::Slot, "setSCLKFile_slot(QString)"},
            {Member::Slot, "setFKFile_slot(QString)"},
            {Member::Slot, "CKTextSettingFile_slot()"},
            {Member::Slot, "createCKSettingFile_slot()"},
            {Member::Slot, "on_OKButton_clicked()"},
            {Member::Slot, "on_CancelButton_clicked()"},
        });
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void spkSetFileDialogBuildsFromItsValuesAndWrites()
    {
        SPKSetFileDialog d;
        d.setSPKParam_slot("HAYABUSA_HP", "EARTH", "MOON"); // names the toolkit knows built in
        d.setLSKFile_slot("/k/naif0012.tls");
        d.setSPKKenrelAndDataName("/tmp/x/run1.bsp", "./run1.txt");
        d.SPKTextSettingFile_slot();
        const QString first = d.text();
        QVERIFY(first.contains("OBJECT_ID         = 301\n"));
        QVERIFY(first.contains("CENTER_ID         = 399\n"));
        QVERIFY(first.endsWith("OUTPUT_SPK_FILE   = '/tmp/x/run1.bsp'\n\n"));

        // Typed text is lost at the next build.
        d.findChild<QTextEdit*>("SPKSetTextEdit")->setPlainText("typed");
        d.SPKTextSettingFile_slot();
        QCOMPARE(d.text(), first);

        d.createSPKSettingFile_slot();
        QVERIFY(d.lastWriteSucceeded());
        QCOMPARE(readFile("./SPKsetFile.txt"), first);

        // Cancel before any OK empties the editor.
        d.findChild<QPushButton*>("CancelButton")->click();
        QCOMPARE(d.text(), QString());
    }

    void ckSetFileDialogBuildsOnce()
    {
        CKSetFileDialog d;
        d.setLSKFile_slot("/k/early.tls");
        d.setCKParam_slot("HAYABUSA_HP", -130102);
        d.CKTextSettingFile_slot();
        d.setLSKFile_slot("/k/late.tls");
        d.CKTextSettingFile_slot();
        QVERIFY(d.text().contains("'/k/early.tls'"));
        QVERIFY(!d.text().contains("late"));
        QCOMPARE(d.text().count("\\begindata"), 1);
        QVERIFY(d.text().contains("INSTRUMENT_ID          = -130102\n"));

        auto* edit = d.findChild<QTextEdit*>("CKSetTextEdit");
        edit->setPlainText("confirmed");
        d.findChild<QPushButton*>("OKButton")->click();
        edit->setPlainText("cancelled");
        d.findChild<QPushButton*>("CancelButton")->click();
        QCOMPARE(d.text(), QString("confirmed"));
        d.createCKSettingFile_slot();
        QCOMPARE(readFile("./CKsetFile.txt"), QString("confirmed"));
    }

    void dataEntryWindowForms()
    {
        InputAndMakeSPKKernelWindow spk;
        InputAndMakeCKKernelWindow ck;
        QString problems = checkForm(&spk, {
            {"InputAndMakeSPKKernelWindow", "QMainWindow", "windowTitle", "InputAndMakeSPKKernelWindow"},
            {"InputAndMakeSPKKernelWindow", "QMainWindow", "size", QSize(471, 470)},
            {"actionShow_Setting_File", "QAction", "text", "Show Setting File"},
            {"actionClear", "QAction", "text", "Clear"},
            {"actionClose", "QAction", "text", "Close"},
            {"actionAuto_Record_positions_from_MainWindow", "QAction", "checkable", true},
            {"actionAuto_Record_positions_from_MainWindow", "QAction", "text",
             "Auto Record positions from MainWindow"},
            {"saveSPKDataButton", "QPushButton", "geometry", QRect(120, 390, 156, 33)},
            {"saveSPKDataButton", "QPushButton", "text", "Create SPK Kernel"},
            {"saveSPKDataButton", "QPushButton", "statusTip", "Create SPK Kernel File"},
            {"WriteDateButton", "QPushButton", "geometry", QRect(10, 390, 109, 33)},
            {"WriteDateButton", "QPushButton", "text", "&Write Data"},
            {"WriteDateButton", "QPushButton", "statusTip", "Wrtite UTC, Position"},
            {"WriteDateButton", "QPushButton", "default", true},
            {"SPKtextEdit", "QTextEdit", "geometry", QRect(10, 40, 451, 340)},
            {"SPKtextEdit", "QTextEdit", "readOnly", false},
            {"label", "QLabel", "geometry", QRect(10, 0, 361, 41)},
            {"label", "QLabel", "text", "Time X(km) Y(km)  Z(km) "},
            {"closeButton", "QPushButton", "geometry", QRect(385, 390, 81, 33)},
            {"closeButton", "QPushButton", "text", "&Close"},
            {"menuFile", "QMenu", "title", "File"},
            {"statusbar", "QStatusBar", nullptr, {}},
        });
        problems += checkForm(&ck, {
            {"InputAndMakeCKKernelWindow", "QMainWindow", "windowTitle", "InputAndMakeCKKernelWindow"},
            {"InputAndMakeCKKernelWindow", "QMainWindow", "size", QSize(471, 470)},
            {"label", "QLabel", "text", "Time Roll(deg) Pitch(deg)  Yaw(deg) "},
            {"CKtextEdit", "QTextEdit", "geometry", QRect(10, 40, 451, 340)},
            {"WriteDateButton", "QPushButton", "geometry", QRect(10, 390, 108, 33)},
            {"WriteDateButton", "QPushButton", "statusTip", "Wrtite UTC, Attitude"},
            {"saveCKDataButton", "QPushButton", "geometry", QRect(120, 390, 161, 33)},
            {"saveCKDataButton", "QPushButton", "text", "&Create CK Kernel"},
            {"saveCKDataButton", "QPushButton", "statusTip", "Create CK Kernel File"},
            {"closeButton", "QPushButton", "geometry", QRect(388, 390, 81, 33)},
            {"menuFile", "QMenu", "title", "Setting"},
            {"actionShow_Setting_FIle", "QAction", "text", "Show Setting File"},
            {"actionAuto_Record_attidutes_from_MainWindow", "QAction", "text",
             "Auto Record attidutes from MainWindow"},
            {"actionAuto_Record_attidutes_from_MainWindow", "QAction", "checkable", true},
        });
        problems += checkMembers(&InputAndMakeSPKKernelWindow::staticMetaObject, {
            {Member::Signal, "getSPKData_signal()"},
            {Member::Signal, "SPKTextSettingFile_signal()"},
            {Member::Signal, "createSPKSettingFile_signal()"},
            {Member::Signal, "setInputDataFileName_signal(QString)"},
            {Member::Signal, "isAutoRecordSPK_signal(SpiceBoolean)"},
            {Member::Slot, "sendSPKData_slot(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)"},
            {Member::Slot, "setSPKParam_slot(QString,QString,QString)"},
            {Member::Slot, "setLSKFile_slot(QString)"},
            {Member::Slot, "setFKFile_slot(QString)"},
            {Member::Slot, "on_WriteDateButton_clicked()"},
            {Member::Slot, "on_saveSPKDataButton_clicked()"},
            {Member::Slot, "on_actionShow_Setting_File_triggered()"},
            {Member::Slot, "on_actionAuto_Record_positions_from_MainWindow_triggered()"},
            {Member::Slot, "on_closeButton_clicked()"},
            {Member::Slot, "MKSPKfinished(int,QProcess::ExitStatus)"},
            {Member::Slot, "MKSPKError(QProcess::ProcessError)"},
            {Member::Slot, "MKSPKreadyReadStandardOutput()"},
            {Member::Slot, "MKSPKreadyReadStandardError()"},
        });
        problems += checkMembers(&InputAndMakeCKKernelWindow::staticMetaObject, {
            {Member::Signal, "getCKData_signal()"},
            {Member::Signal, "CKTextSettingFile_signal()"},
            {Member::Signal, "createCKSettingFile_signal()"},
            {Member::Signal, "sendCKDataName_signal(QString)"},
            {Member::Signal, "isAutoRecordCK_signal(SpiceBoolean)"},
            {Member::Signal, "succeededCKKernel_signal(SpiceBoolean)"},
            {Member::Slot, "sendCKData_slot(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)"},
            {Member::Slot, "setCKParam_slot(QString,SpiceInt)"},
            {Member::Slot, "setLSKFile_slot(QString)"},
            {Member::Slot, "setSCLKFile_slot(QString)"},
            {Member::Slot, "setFKFile_slot(QString)"},
            {Member::Slot, "on_WriteDateButton_clicked()"},
            {Member::Slot, "on_saveCKDataButton_clicked()"},
            {Member::Slot, "on_actionShow_Setting_FIle_triggered()"},
            {Member::Slot, "on_actionAuto_Record_attidutes_from_MainWindow_triggered()"},
            {Member::Slot, "on_closeButton_clicked()"},
            {Member::Slot, "MSOPCKfinished(int,QProcess::ExitStatus)"},
            {Member::Slot, "MSOPCKError(QProcess::ProcessError)"},
            {Member::Slot, "MSOPCKreadyReadStandardOutput()"},
            {Member::Slot, "MSOPCKreadyReadStandardError()"},
            {Member::Slot, "RemoveFilefinished(int,QProcess::ExitStatus)"},
            {Member::Slot, "RemoveFileError(QProcess::ProcessError)"},
            {Member::Slot, "RemoveFilereadyReadStandardOutput()"},
            {Member::Slot, "RemoveFilereadyReadStandardError()"},
        });
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void writeDataMergesTheAnswer()
    {
        InputAndMakeSPKKernelWindow w;
        double shownEt = et("2010-01-01T12:00:10");
        double x = 1;
        // Answered synchronously, as the main window does.
        connect(&w, &InputAndMakeSPKKernelWindow::getSPKData_signal, &w,
                [&] { w.sendSPKData_slot(shownEt, x, 2, 3); });
        auto* write = w.findChild<QPushButton*>("WriteDateButton");
        write->click();
        shownEt = et("2010-01-01T12:00:00");
        write->click();
        x = 7;
        write->click(); // same epoch again: replaces
        QCOMPARE(w.findChild<QTextEdit*>("SPKtextEdit")->toPlainText(),
                 QString("2010-01-01T12:00:00 7 2 3\n2010-01-01T12:00:10 1 2 3"));

        QList<int> autoRecord;
        connect(&w, &InputAndMakeSPKKernelWindow::isAutoRecordSPK_signal, &w,
                [&](SpiceBoolean on) { autoRecord << on; });
        auto* action = w.findChild<QAction*>("actionAuto_Record_positions_from_MainWindow");
        action->trigger();
        action->trigger();
        QCOMPARE(autoRecord, QList<int>({1, 0}));
    }

    void createRunsTheUtilityWithWholeArguments()
    {
        // A stand-in utility that prints its arguments one per line.
        const QString tool = work.filePath("fake-msopck");
        QFile script(tool);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QSettings("QUILLNOVA2", "QUILLNOVA2").setValue("kerneltools/msopck", tool);

        InputAndMakeCKKernelWindow w;
        w.setCKParam_slot("HAYABUSA_HP", -130102);
        w.findChild<QTextEdit*>("CKtextEdit")->setPlainText("2010-01-01T00:00:00 180 0 -90\n\n");
        QSignalSpy name(&w, SIGNAL(sendCKDataName_signal(QString)));
        const QString kernel = work.filePath("my kernels/run 1.bc");
        QString error;
        QVERIFY2(w.makeKernel(kernel, &error), qPrintable(error));
        QCOMPARE(name.count(), 1);
        QCOMPARE(readFile("./run 1.txt"), QString("2010-01-01T00:00:00 1 0 0 0\n"));
        QVERIFY(readFile("./CKsetFile.txt").contains("INSTRUMENT_ID          = -130102"));

        QTextBrowser* output = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((output = [] {
                                     for (QWidget* top : QApplication::topLevelWidgets())
                                         if (auto* b = qobject_cast<QTextBrowser*>(top))
                                             return b;
                                     return static_cast<QTextBrowser*>(nullptr);
                                 }()) != nullptr,
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(output->toPlainText().contains("[" + kernel + "]"), 10000);
        QVERIFY(output->toPlainText().contains("[./run 1.txt]"));
        QCOMPARE(output->pos(), QPoint(200, 100));
        output->close();
    }

    void unopenedDialogForms()
    {
        KernelDialog k;
        createSPKDialog s;
        createCKDialog c;
        QString problems = checkForm(&k, {
            {"KernelDialog", "QDialog", "windowTitle", "Loaded Kernels Dialog"},
            {"KernelDialog", "QDialog", "size", QSize(480, 486)},
            {"kerneltableWidget", "QTableWidget", "geometry", QRect(0, 0, 480, 441)},
            {"kerneltableWidget", "QTableWidget", "columnCount", 3},
            {"OKButton", "QPushButton", "geometry", QRect(190, 450, 91, 31)},
            {"OKButton", "QPushButton", "text", "&Close"},
            {"OKButton", "QPushButton", "default", true},
        });
        problems += checkForm(&s, {
            {"createSPKDialog", "QDialog", "windowTitle", "SPKDataDialog"},
            {"createSPKDialog", "QDialog", "size", QSize(451, 496)},
            {"SPKtextEdit", "QTextEdit", "geometry", QRect(10, 0, 433, 429)},
            {"WriteDateButton", "QPushButton", "text", "&Write Date"},
            {"WriteDateButton", "QPushButton", "geometry", QRect(20, 450, 101, 32)},
            {"clearButton", "QPushButton", "geometry", QRect(120, 450, 101, 32)},
            {"saveSPKDataButton", "QPushButton", "text", "&Save Data"},
            {"CloseButton", "QPushButton", "geometry", QRect(320, 450, 101, 32)},
        });
        problems += checkForm(&c, {
            {"createCKDialog", "QDialog", "windowTitle", "CKDataDialog"},
            {"createCKDialog", "QDialog", "size", QSize(435, 481)},
            {"CKtextEdit", "QTextEdit", "geometry", QRect(0, 0, 433, 429)},
            {"WriteDateButton", "QPushButton", "geometry", QRect(-3, 440, 101, 32)},
            {"clearButton", "QPushButton", "geometry", QRect(93, 440, 101, 32)},
            {"saveCKDataButton", "QPushButton", "geometry", QRect(190, 440, 101, 32)},
            {"CloseButton", "QPushButton", "text", "&Close"},
        });
        problems += checkMembers(&KernelDialog::staticMetaObject, {
            {Member::Signal, "setLSKFile_signal(QString)"},
            {Member::Signal, "setSCLKFile_signal(QString)"},
            {Member::Signal, "setFKFile_signal(QString)"},
            {Member::Slot, "kernelLoad(int)"},
            {Member::Slot, "on_OKButton_clicked()"},
        });
        problems += checkMembers(&createSPKDialog::staticMetaObject, {
            {Member::Signal, "getSPKData_signal()"},
            {Member::Signal, "sendSPKDataName_signal(QString)"},
            {Member::Slot, "sendSPKData_slot(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)"},
            {Member::Slot, "saveSPKData_slot()"},
            {Member::Slot, "on_WriteDateButton_clicked()"},
            {Member::Slot, "on_saveSPKDataButton_clicked()"},
            {Member::Slot, "on_clearButton_clicked()"},
        });
        problems += checkMembers(&createCKDialog::staticMetaObject, {
            {Member::Signal, "getCKData_signal()"},
            {Member::Signal, "sendCKDataName_signal(QString)"},
            {Member::Slot, "sendCKData_slot(SpiceDouble,SpiceDouble,SpiceDouble,SpiceDouble)"},
            {Member::Slot, "saveData_slot()"},
            {Member::Slot, "on_WriteDateButton_clicked()"},
            {Member::Slot, "on_saveCKDataButton_clicked()"},
            {Member::Slot, "on_clearButton_clicked()"},
        });
        QVERIFY2(problems.isEmpty(), qPrintable(problems));

        // The form's clear button empties the editor.
        auto* edit = s.findChild<QTextEdit*>("SPKtextEdit");
        edit->setPlainText("x");
        s.findChild<QPushButton*>("clearButton")->click();
        QCOMPARE(edit->toPlainText(), QString());
    }
};

QTEST_MAIN(TestKernelToolsWindows)
#include "tst_kerneltools_windows.moc"
