// The kernel tools' windows as a user drives them: the loaded-kernel list
// loading and unloading, the spare dialogs remembering and saving, the setup
// dialogs building and writing, and the data-entry windows' Create with the
// inputs it must refuse and the runs that go wrong.
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>

#include "cksetfiledialog.h"
#include "createckdialog.h"
#include "createspkdialog.h"
#include "inputandmakeckkernelwindow.h"
#include "inputandmakespkkernelwindow.h"
#include "kerneldialog.h"
#include "kernelmainwindow.h"
#include "spicetoolkit.h"
#include "spksetfiledialog.h"

#include "../support/hayabusadata.h"
#include "../support/kernelpool.h"
#include "../support/modalanswerer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utime.h>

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

QString data(const char* relative) { return QString::fromStdString(hayabusa::dataPath(relative)); }

bool isLoaded(const QString& path) { return kernelpool::holds(path); }

SpiceInt loadedCount() { return kernelpool::count(); }

QCheckBox* loadBox(QTableWidget* table, int row)
{
    return qobject_cast<QCheckBox*>(table->cellWidget(row, 2));
}

// The texts of the problem boxes the windows have shown; closes them, so a
// second call finds only newer ones.
QStringList takeProblemBoxes()
{
    QStringList texts;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (box && box->objectName() == "utilityProblemBox" && box->isVisible()) {
            texts << box->text();
            box->close();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return texts;
}

// The instrument id of each segment of a CK, in file order.
QList<SpiceInt> ckInstruments(const QString& path)
{
    QList<SpiceInt> ids;
    SpiceInt handle = 0;
    dafopr_c(path.toUtf8().constData(), &handle);
    dafbfs_c(handle);
    SpiceBoolean found = SPICEFALSE;
    for (daffna_c(&found); found && !failed_c(); daffna_c(&found)) {
        SpiceDouble summary[5] = {};
        SpiceDouble dc[2];
        SpiceInt ic[6];
        dafgs_c(summary);
        dafus_c(summary, 2, 6, dc, ic);
        ids << ic[0];
    }
    dafcls_c(handle);
    reset_c();
    return ids;
}

QList<QTextBrowser*> outputWindows()
{
    QList<QTextBrowser*> windows;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QTextBrowser*>(top); b && b->isVisible())
            windows << b;
    return windows;
}

void closeOutputWindows()
{
    for (QTextBrowser* b : outputWindows())
        b->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

class TestKernelToolsWindows : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir work;
    QString startDir;

    // A stand-in utility: a shell script with the given body, set as the
    // program the windows run.
    QString useUtility(const char* key, const QByteArray& body)
    {
        const QString tool = work.filePath(QString("fake-%1").arg(key));
        QFile script(tool);
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QSettings("QUILLNOVA2", "QUILLNOVA2").setValue(QString("kerneltools/") + key, tool);
        return tool;
    }

    // The kernel names a data-set load hands the windows; the stand-in
    // utilities never open them.
    static void giveKernels(InputAndMakeSPKKernelWindow& w)
    {
        w.setLSKFile_slot("/k/naif0012.tls");
        w.setFKFile_slot("/k/hayabusa_hp.tf");
    }
    static void giveKernels(InputAndMakeCKKernelWindow& w)
    {
        w.setLSKFile_slot("/k/naif0012.tls");
        w.setSCLKFile_slot("/k/hayabusa.tsc");
        w.setFKFile_slot("/k/hayabusa_hp.tf");
    }

    // Both windows with the names and kernels a data set gives them.
    static void giveDataSet(InputAndMakeSPKKernelWindow& spk, InputAndMakeCKKernelWindow& ck)
    {
        spk.setSPKParam_slot("HAYABUSA_HP", "EARTH", "MOON");
        giveKernels(spk);
        ck.setCKParam_slot("HAYABUSA_HP", -130102);
        giveKernels(ck);
    }

    // Both windows with a data set and one record each, and stand-in programs
    // that only leave "ran" behind, for what happens before a program runs.
    void readyToCreate(InputAndMakeSPKKernelWindow& spk, InputAndMakeCKKernelWindow& ck)
    {
        useUtility("mkspk", "touch ran");
        useUtility("msopck", "touch ran");
        giveDataSet(spk, ck);
        spk.findChild<QTextEdit*>("SPKtextEdit")->setPlainText("2010-01-01T00:00:00 1 2 3");
        ck.findChild<QTextEdit*>("CKtextEdit")->setPlainText("2010-01-01T00:00:00 180 0 -90");
    }

    static void removeWorkFiles()
    {
        for (const QString& name :
             QDir::current().entryList({"*.txt", "*.bsp", "*.bc", "ran"}, QDir::Files | QDir::System))
            QFile::remove(name);
    }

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
    void cleanup()
    {
        unload_c(data(hayabusa::sclk).toUtf8().constData());
        takeProblemBoxes();
        closeOutputWindows();
        removeWorkFiles();
    }

    void kernelListLoadsAndUnloadsRowByRow()
    {
        const QString lsk = data(hayabusa::lsk);
        const QString sclk = data(hayabusa::sclk);
        const QString fk = data(hayabusa::hpFk);
        const QString spk = data(hayabusa::de405s);
        const QString pck = data(hayabusa::pck);
        const QString missing = work.filePath("gone/nothing.bsp");
        // The data-set load furnishes a batch before it lists it.
        for (const QString& k : {sclk, fk, spk, pck})
            furnsh_c(k.toUtf8().constData());

        KernelMainWindow w;
        auto* table = w.findChild<QTableWidget*>("kerneltableWidget");
        QSignalSpy lskSpy(&w, SIGNAL(setLSKFile_signal(QString)));
        QSignalSpy sclkSpy(&w, SIGNAL(setSCLKFile_signal(QString)));
        QSignalSpy fkSpy(&w, SIGNAL(setFKFile_signal(QString)));
        const SpiceInt before = loadedCount();

        w.setKernelList_slot({});
        QCOMPARE(table->rowCount(), 0);
        w.setKernelList_slot({lsk, sclk, fk});
        w.setKernelList_slot({spk, pck, missing});
        QCOMPARE(table->rowCount(), 6);
        // Placing the boxes loads nothing.
        QCOMPARE(loadedCount(), before);

        const QStringList names = {"...generic/naif0012.tls", "...sclk/hayabusa.tsc", "...fk/hayabusa_hp.tf",
                                   "...generic/de405s.bsp",   "...generic/pck00010.tpc", "...gone/nothing.bsp"};
        const QStringList types = {"LSK", "SCLK", "FK", "SPK", "PCK", "missing"};
        for (int row = 0; row < 6; ++row) {
            QCOMPARE(table->item(row, 0)->text(), names.at(row));
            QCOMPARE(table->item(row, 1)->text(), types.at(row));
            QVERIFY(loadBox(table, row) && loadBox(table, row)->isChecked());
        }
        QCOMPARE(lskSpy.count(), 1);
        QCOMPARE(lskSpy.at(0).at(0).toString(), lsk);
        QCOMPARE(sclkSpy.count(), 1);
        QCOMPARE(sclkSpy.at(0).at(0).toString(), sclk);
        QCOMPARE(fkSpy.count(), 1);
        QCOMPARE(fkSpy.at(0).at(0).toString(), fk);

        // Row 4 is the second kernel of the second batch: only it goes and comes back.
        loadBox(table, 4)->click();
        QVERIFY(!isLoaded(pck));
        QCOMPARE(loadedCount(), before - 1);
        QVERIFY(isLoaded(spk) && isLoaded(fk));
        loadBox(table, 4)->click();
        QVERIFY(isLoaded(pck));
        QCOMPARE(loadedCount(), before);

        // A row for a file that is not there changes nothing either way.
        loadBox(table, 5)->click();
        loadBox(table, 5)->click();
        QCOMPARE(loadedCount(), before);

        // The same path again, with two leapseconds kernels: a row each, the
        // signal once for each in batch order.
        lskSpy.clear();
        w.setKernelList_slot({pck, lsk, lsk});
        QCOMPARE(table->rowCount(), 9);
        QCOMPARE(lskSpy.count(), 2);
        loadBox(table, 6)->click();
        QVERIFY(!isLoaded(pck));
        QVERIFY(loadBox(table, 4)->isChecked());
        loadBox(table, 6)->click();
        QVERIFY(isLoaded(pck));

        // A bare file name has no folder to show.
        w.setKernelList_slot({"orbit.bsp"});
        QCOMPARE(table->item(9, 0)->text(), QString("orbit.bsp"));
        QCOMPARE(table->item(9, 1)->text(), QString("missing"));

        // The two menu actions change nothing.
        w.findChild<QAction*>("action_Breif")->trigger();
        w.findChild<QAction*>("actionDelete_Kernel")->trigger();
        QCOMPARE(table->rowCount(), 10);
        QCOMPARE(loadedCount(), before);

        // Close only hides: the rows and boxes stay.
        w.show();
        w.findChild<QPushButton*>("CloseButton")->click();
        QVERIFY(!w.isVisible());
        QCOMPARE(table->rowCount(), 10);

        for (const QString& k : {sclk, fk, spk, pck})
            unload_c(k.toUtf8().constData());
    }

    void kernelDialogRemembersItsSwitches()
    {
        const QString lsk = data(hayabusa::lsk);
        const QString sclk = data(hayabusa::sclk);
        const QString fk = data(hayabusa::hpFk);
        const QString spk = data(hayabusa::de405s);
        furnsh_c(sclk.toUtf8().constData());
        {
            KernelDialog d;
            QSignalSpy lskSpy(&d, SIGNAL(setLSKFile_signal(QString)));
            d.setKernel({lsk, sclk, fk});
            auto* table = d.findChild<QTableWidget*>("kerneltableWidget");
            QCOMPARE(table->item(0, 0)->text(), QString("...generic/naif0012.tls"));
            QCOMPARE(table->item(0, 1)->text(), QString("LSK"));
            QCOMPARE(lskSpy.count(), 1);
            QCOMPARE(lskSpy.at(0).at(0).toString(), lsk);
            for (int row = 0; row < 3; ++row)
                QVERIFY(loadBox(table, row)->isChecked());
            loadBox(table, 1)->click();
            QVERIFY(!isLoaded(sclk));
            d.findChild<QPushButton*>("OKButton")->click();
            // The table is emptied; a second Close with nothing to read keeps the memory.
            QCOMPARE(table->item(0, 0), nullptr);
            d.findChild<QPushButton*>("OKButton")->click();
        }
        QCOMPARE(KernelDialog::kernelMap.value(sclk, -1), 0);

        KernelDialog later;
        // The fourth path lies beyond the three remembered ones: on.
        later.setKernel({lsk, sclk, fk, spk});
        auto* table = later.findChild<QTableWidget*>("kerneltableWidget");
        QVERIFY(loadBox(table, 0)->isChecked());
        QVERIFY(!loadBox(table, 1)->isChecked());
        QVERIFY(loadBox(table, 2)->isChecked());
        QVERIFY(loadBox(table, 3)->isChecked());
        loadBox(table, 1)->click();
        QVERIFY(isLoaded(sclk));
        unload_c(sclk.toUtf8().constData());

        // A path remembered as off but listed beyond the remembered count: on.
        KernelDialog third;
        third.setKernel({lsk, fk, lsk, sclk});
        table = third.findChild<QTableWidget*>("kerneltableWidget");
        QVERIFY(loadBox(table, 3)->isChecked());
    }

    void spareDataDialogsSaveWhatTheyCollected()
    {
        createSPKDialog spk;
        QSignalSpy asked(&spk, SIGNAL(getSPKData_signal()));
        spk.findChild<QPushButton*>("WriteDateButton")->click();
        QCOMPARE(asked.count(), 1);
        // The same epoch twice gives two lines, as they came.
        spk.sendSPKData_slot(et("2010-01-01T00:00:10"), 1.5, -2, 3);
        spk.sendSPKData_slot(et("2010-01-01T00:00:10"), 4, 5, 6);
        QSignalSpy spkSaved(&spk, SIGNAL(sendSPKDataName_signal(QString)));
        const QString spkFile = work.filePath("positions.txt");
        QVERIFY(spk.saveDataTo(spkFile));
        QCOMPARE(readFile(spkFile), QString("2010-01-01T00:00:10 1.5 -2 3\n2010-01-01T00:00:10 4 5 6"));
        QCOMPARE(spkSaved.count(), 1);
        QCOMPARE(spkSaved.at(0).at(0).toString(), spkFile);
        // A folder that is not there: no file, no signal, a reason.
        QString error;
        QVERIFY(!spk.saveDataTo(work.filePath("no/such/folder/p.txt"), &error));
        QVERIFY(error.contains("no/such/folder/p.txt"));
        QCOMPARE(spkSaved.count(), 1);
        spk.findChild<QPushButton*>("clearButton")->click();
        QCOMPARE(spk.findChild<QTextEdit*>("SPKtextEdit")->toPlainText(), QString());

        createCKDialog ck;
        ck.sendCKData_slot(et("2010-01-01T00:00:00"), 0, 0, 0);
        ck.sendCKData_slot(et("2010-01-01T00:00:01"), 0, 0, 180);
        QSignalSpy ckSaved(&ck, SIGNAL(sendCKDataName_signal(QString)));
        const QString ckFile = work.filePath("attitudes.txt");
        QVERIFY(ck.saveDataTo(ckFile));
        // 180 degrees about x: the vector part along x alone.
        const QStringList lines = readFile(ckFile).split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QString("2010-01-01T00:00:00 1 0 0 0"));
        QVERIFY(lines.at(1).startsWith("2010-01-01T00:00:01 "));
        const QStringList q = lines.at(1).split(' ');
        QVERIFY(std::fabs(q.at(1).toDouble()) < 1e-6);
        QVERIFY(std::fabs(std::fabs(q.at(2).toDouble()) - 1) < 1e-6);
        QCOMPARE(lines.at(2), QString());
        QCOMPARE(ckSaved.count(), 1);

        // A typed line that is no attitude stops the save before anything is written.
        ck.findChild<QTextEdit*>("CKtextEdit")->append("2010-01-01T00:00:02 nan 0 0");
        QFile::remove(ckFile);
        QVERIFY(!ck.saveDataTo(ckFile, &error));
        QVERIFY(error.contains("line 3: 2010-01-01T00:00:02 nan 0 0"));
        QVERIFY(!QFile::exists(ckFile));
        QCOMPARE(ckSaved.count(), 1);
    }

    void setupDialogsBuildAndWrite()
    {
        SPKSetFileDialog spk;
        spk.setSPKParam_slot("HAYABUSA_HP", "EARTH", "MOON"); // names the toolkit knows built in
        spk.setLSKFile_slot("/k/naif0012.tls");
        spk.setFKFile_slot("/k/hayabusa_hp.tf");
        spk.setSPKKenrelAndDataName("/tmp/x/run1.bsp", "./run1.txt");
        spk.SPKTextSettingFile_slot();
        const QString first = spk.text();
        QVERIFY(first.contains("OBJECT_ID         = 301\n"));
        QVERIFY(first.contains("CENTER_ID         = 399\n"));
        QVERIFY(first.endsWith("OUTPUT_SPK_FILE   = '/tmp/x/run1.bsp'\n\n"));
        QVERIFY(spk.unknownBodies().isEmpty());

        // Typed text is lost at the next build.
        spk.findChild<QTextEdit*>("SPKSetTextEdit")->setPlainText("typed");
        spk.SPKTextSettingFile_slot();
        QCOMPARE(spk.text(), first);
        spk.createSPKSettingFile_slot();
        QVERIFY(spk.lastWriteSucceeded());
        QCOMPARE(readFile("./SPKsetFile.txt"), first);

        // An unknown name keeps the id it had, and is named.
        spk.setSPKParam_slot("HAYABUSA_HP", "NO_SUCH_BODY", "MOON");
        QCOMPARE(spk.unknownBodies(), QStringList({"NO_SUCH_BODY"}));
        spk.SPKTextSettingFile_slot();
        QVERIFY(spk.text().contains("CENTER_ID         = 399\n"));

        // Cancel before any OK empties the editor.
        spk.findChild<QPushButton*>("CancelButton")->click();
        QCOMPARE(spk.text(), QString());

        // Each build takes the values received by then; a build confirmed
        // with OK unedited is no hand edit and is built again.
        CKSetFileDialog ck;
        ck.setLSKFile_slot("/k/early.tls");
        ck.setCKParam_slot("HAYABUSA_HP", -130102);
        ck.CKTextSettingFile_slot();
        ck.findChild<QPushButton*>("OKButton")->click();
        ck.setLSKFile_slot("/k/late.tls");
        ck.setCKParam_slot("HAYABUSA_HP", -130200);
        ck.CKTextSettingFile_slot();
        QVERIFY(ck.text().contains("'/k/late.tls'"));
        QVERIFY(ck.text().contains("INSTRUMENT_ID          = -130200\n"));
        QVERIFY(!ck.text().contains("early"));
        QCOMPARE(ck.text().count("\\begindata"), 1);
        QVERIFY(!ck.holdsConfirmedEdit());

        // A hand edit confirmed with OK is what every later build leaves and
        // every write puts into the file.
        auto* edit = ck.findChild<QTextEdit*>("CKSetTextEdit");
        edit->setPlainText("confirmed");
        ck.findChild<QPushButton*>("OKButton")->click();
        edit->setPlainText("cancelled");
        ck.findChild<QPushButton*>("CancelButton")->click();
        QCOMPARE(ck.text(), QString("confirmed"));
        ck.findChild<QPushButton*>("OKButton")->click();
        ck.setCKParam_slot("HAYABUSA_HP", -130102);
        ck.CKTextSettingFile_slot();
        QCOMPARE(ck.text(), QString("confirmed"));
        QVERIFY(ck.holdsConfirmedEdit());
        ck.createCKSettingFile_slot();
        QCOMPARE(readFile("./CKsetFile.txt"), QString("confirmed"));
    }

    // A path is written as it was given: the editors' plain text would turn a
    // no-break space into a blank, a path the utilities could then not find.
    void setupDialogsKeepANoBreakSpace()
    {
        const QString output = QString::fromUtf8("/tmp/x/run\u00a01.bsp");
        const QString lsk = QString::fromUtf8("/k/naif\u00a00012.tls");

        SPKSetFileDialog spk;
        spk.setSPKParam_slot("HAYABUSA_HP", "EARTH", "MOON");
        spk.setLSKFile_slot(lsk);
        spk.setFKFile_slot("/k/hayabusa_hp.tf");
        spk.setSPKKenrelAndDataName(output, "./run1.txt");
        spk.SPKTextSettingFile_slot();
        spk.createSPKSettingFile_slot();
        QVERIFY(spk.lastWriteSucceeded());
        const QString spkFile = readFile("./SPKsetFile.txt");
        QVERIFY2(spkFile.contains("'" + output + "'") && spkFile.contains("'" + lsk + "'"), qPrintable(spkFile));

        CKSetFileDialog ck;
        ck.setLSKFile_slot(lsk);
        ck.setSCLKFile_slot("/k/hayabusa.tsc");
        ck.setFKFile_slot("/k/hayabusa_hp.tf");
        ck.setCKParam_slot("HAYABUSA_HP", -130102);
        ck.CKTextSettingFile_slot();
        ck.findChild<QPushButton*>("OKButton")->click();
        QVERIFY(!ck.holdsConfirmedEdit());
        ck.createCKSettingFile_slot();
        QVERIFY(ck.lastWriteSucceeded());
        QVERIFY2(readFile("./CKsetFile.txt").contains("'" + lsk + "'"), qPrintable(readFile("./CKsetFile.txt")));
    }

    // A Create used before a data set was read is refused; once the data set
    // is read, Create makes the kernel, each time with the kernels loaded and
    // the names and instrument shown at that moment, which the window asks
    // for as the main window answers: at once.
    void createAfterAnEarlyRefusalTakesTheValuesOfItsMoment()
    {
        useUtility("msopck", "touch ran");
        useUtility("mkspk", "touch ran");
        QString error;

        InputAndMakeCKKernelWindow ck;
        QString shownFrame = "HAYABUSA_HP";
        SpiceInt shownInstrument = -130102;
        connect(&ck, &InputAndMakeCKKernelWindow::getCKParam_signal, &ck,
                [&] { ck.setCKParam_slot(shownFrame, shownInstrument); });
        ck.findChild<QTextEdit*>("CKtextEdit")->setPlainText("2010-01-01T00:00:00 180 0 -90");
        // Setting > Show Setting File before the data set, confirmed unedited.
        ck.findChild<QAction*>("actionShow_Setting_FIle")->trigger();
        ck.setFileDialogObject()->findChild<QPushButton*>("OKButton")->click();
        QVERIFY(!ck.makeKernel(work.filePath("att.bc"), &error));
        QVERIFY2(error.contains("LSK_FILE_NAME"), qPrintable(error));
        QVERIFY(!QFile::exists("./CKsetFile.txt"));

        giveKernels(ck);
        QVERIFY2(ck.makeKernel(work.filePath("att.bc"), &error), qPrintable(error));
        QString setup = readFile("./CKsetFile.txt");
        QVERIFY2(setup.contains("LSK_FILE_NAME          = '/k/naif0012.tls'\n"), qPrintable(setup));
        QVERIFY(setup.contains("SCLK_FILE_NAME         = '/k/hayabusa.tsc'\n"));
        QVERIFY(setup.contains("INSTRUMENT_ID          = -130102\n"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("ran") && !ck.utilityRunning(), 10000);

        // Another instrument picked in the main window, nothing sent: the
        // next Create is for it.
        shownInstrument = -130200;
        QVERIFY2(ck.makeKernel(work.filePath("att2.bc"), &error), qPrintable(error));
        setup = readFile("./CKsetFile.txt");
        QVERIFY2(setup.contains("INSTRUMENT_ID          = -130200\n"), qPrintable(setup));
        QVERIFY(!setup.contains("-130102"));
        QTRY_VERIFY_WITH_TIMEOUT(!ck.utilityRunning(), 10000);

        // A confirmed hand edit that leaves a kernel out is written as it
        // stands, so the refusal says where to mend it.
        ck.findChild<QAction*>("actionShow_Setting_FIle")->trigger();
        auto* setupEdit = ck.setFileDialogObject()->findChild<QTextEdit*>("CKSetTextEdit");
        setupEdit->setPlainText(setupEdit->toPlainText().replace("'/k/hayabusa.tsc'", "''"));
        ck.setFileDialogObject()->findChild<QPushButton*>("OKButton")->click();
        QVERIFY(!ck.makeKernel(work.filePath("att3.bc"), &error));
        QVERIFY2(error.contains("Show Setting File") && error.contains("SCLK_FILE_NAME"), qPrintable(error));

        InputAndMakeSPKKernelWindow spk;
        QString shownTarget; // no data set read: no target yet
        connect(&spk, &InputAndMakeSPKKernelWindow::getSPKParam_signal, &spk,
                [&] { spk.setSPKParam_slot("HAYABUSA_HP", shownTarget, "MOON"); });
        spk.findChild<QTextEdit*>("SPKtextEdit")->setPlainText("2010-01-01T00:00:00 1 2 3");
        QVERIFY(!spk.makeKernel(work.filePath("run1.bsp"), &error));
        QVERIFY2(error.contains("No spacecraft or centre body"), qPrintable(error));
        shownTarget = "EARTH";
        giveKernels(spk);
        QVERIFY2(spk.makeKernel(work.filePath("run1.bsp"), &error), qPrintable(error));
        setup = readFile("./SPKsetFile.txt");
        QVERIFY2(setup.contains("CENTER_ID         = 399\n"), qPrintable(setup));
        QVERIFY(setup.contains("CENTER_NAME       = 'EARTH'\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!spk.utilityRunning(), 10000);
    }

    // What the editor takes is what mkspk and msopck take, read the same way:
    // a line they would refuse, or read as another time, is refused at Create
    // with its number, and nothing is written.
    void createTakesWhatTheProgramsRead_data()
    {
        QTest::addColumn<bool>("isSpk");
        QTest::addColumn<QString>("typed");
        // The data file's lines, or empty when Create is refused.
        QTest::addColumn<QString>("dataLines");
        // What the refusal names.
        QTest::addColumn<QString>("refusal");
        const QString first = "2005-10-13T19:06:00 1 2 3\n";
        const QString firstSpk = "2005 Oct 13 19:06:00 -1 -2 3 0 0 0\n";
        const QString firstCk = "2005-10-13T19:06:00 180 0 -90\n";
        // (utc2et_c would take 2005-09-31 as 1 October, before the other line.)
        QTest::newRow("no 31 September") << true << "2005-09-31T00:00:00 1 2 3\n" + first << QString()
                                          << "line 1: 2005-09-31T00:00:00 1 2 3";
        QTest::newRow("no 31 September (CK)") << false << "2005-09-31T00:00:00 180 0 -90\n" + firstCk << QString()
                                               << "line 1: 2005-09-31T00:00:00 180 0 -90";
        QTest::newRow("no hour 24") << true << first + "2005-10-13T24:00:00 1 2 3" << QString()
                                     << "line 2: 2005-10-13T24:00:00 1 2 3";
        QTest::newRow("value lost in underflow") << true << first + "2005-10-13T19:07:00 1e-400 2 3" << QString()
                                                  << "line 2: 2005-10-13T19:07:00 1e-400 2 3";
        QTest::newRow("value lost in underflow (CK)")
            << false << firstCk + "2005-10-13T19:07:00 1e-400 0 -90" << QString()
            << "line 2: 2005-10-13T19:07:00 1e-400 0 -90";
        // Below the normal range a double still holds it, with fewer digits.
        QTest::newRow("subnormal value kept") << true << first + "2005-10-13T19:07:00 4e-310 2 3"
                                              << firstSpk + "2005 Oct 13 19:07:00 -4e-310 -2 3 0 0 0\n" << QString();
        QTest::newRow("year the SPK line cannot hold")
            << true << first + "200509-10-13T19:07:00 1 2 3" << QString()
            << "line 2: 200509-10-13T19:07:00 1 2 3 (the time would be written as '**** Oct 13 19:07:00'";
        QTest::newRow("one second twice") << true << first + "2005-10-13T19:06:00 4 5 6" << QString()
                                           << "line 2: 2005-10-13T19:06:00 4 5 6 (the time repeats";
        QTest::newRow("hand-typed times out of order (CK)")
            << false << firstCk + "2005-10-13T19:05:00 180 0 -90" << QString()
            << "line 2: 2005-10-13T19:05:00 180 0 -90 (the time lies before";
        QTest::newRow("fraction of a second kept")
            << true << first + "2005-10-13T19:06:58.75 1 2 3"
            << firstSpk + "2005 Oct 13 19:06:58.75 -1 -2 3 0 0 0\n" << QString();
        QTest::newRow("two lines in one second")
            << true << first + "2005-10-13T19:06:58.25 1 2 3\n2005-10-13T19:06:58.5 4 5 6"
            << firstSpk + "2005 Oct 13 19:06:58.25 -1 -2 3 0 0 0\n2005 Oct 13 19:06:58.5 -4 -5 6 0 0 0\n"
            << QString();
        QTest::newRow("fraction of a second kept (CK)")
            << false << firstCk + "2005-10-13T19:06:58.75 180 0 -90"
            << "2005-10-13T19:06:00 1 0 0 0\n2005-10-13T19:06:58.75 1 0 0 0\n" << QString();
        // With the spacecraft's clock loaded, as a data set loads it: msopck
        // refuses a time its clock cannot give.
        QTest::newRow("year the clock cannot give (CK)")
            << false << firstCk + "200509-10-13T19:07:00 180 0 -90" << QString()
            << "line 2: 200509-10-13T19:07:00 180 0 -90 (the time cannot be put in the clock of spacecraft -130";
        QTest::newRow("before the clock starts (CK)")
            << false << "1990-01-01T00:00:00 180 0 -90\n" + firstCk << QString()
            << "line 1: 1990-01-01T00:00:00 180 0 -90 (the time cannot be put in the clock";
        QTest::newRow("exponent written with D") << true << first + "2005-10-13T19:07:00 1.5D3 2 3"
                                                  << firstSpk + "2005 Oct 13 19:07:00 -1500 -2 3 0 0 0\n"
                                                  << QString();
    }

    void createTakesWhatTheProgramsRead()
    {
        QFETCH(bool, isSpk);
        QFETCH(QString, typed);
        QFETCH(QString, dataLines);
        QFETCH(QString, refusal);
        useUtility("mkspk", "touch ran");
        useUtility("msopck", "touch ran");
        InputAndMakeSPKKernelWindow spk;
        InputAndMakeCKKernelWindow ck;
        spk.setSPKParam_slot("HAYABUSA_HP", "EARTH", "MOON");
        giveKernels(spk);
        ck.setCKParam_slot("HAYABUSA_HP", -130102);
        giveKernels(ck);
        furnsh_c(data(hayabusa::sclk).toUtf8().constData()); // unloaded by cleanup()
        (isSpk ? spk.findChild<QTextEdit*>("SPKtextEdit") : ck.findChild<QTextEdit*>("CKtextEdit"))
            ->setPlainText(typed);
        const QString kernel = work.filePath(isSpk ? "made.bsp" : "made.bc");

        QString error;
        const bool made = isSpk ? spk.makeKernel(kernel, &error) : ck.makeKernel(kernel, &error);
        if (dataLines.isEmpty()) {
            QVERIFY2(!made, qPrintable(readFile("./made.txt")));
            QVERIFY2(error.contains(refusal), qPrintable(error));
            QVERIFY(!QFile::exists("./made.txt"));
            QVERIFY(!QFile::exists(isSpk ? "./SPKsetFile.txt" : "./CKsetFile.txt"));
            // A utility once started counts as running until its end has been handled.
            QVERIFY(!spk.utilityRunning() && !ck.utilityRunning());
            QVERIFY(!QFile::exists("ran"));
        } else {
            QVERIFY2(made, qPrintable(error));
            QCOMPARE(readFile("./made.txt"), dataLines);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("ran"), 10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!spk.utilityRunning() && !ck.utilityRunning(), 10000);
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

    void createRefusesWhatWouldMakeAWrongKernel_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("kernel");
        QTest::addColumn<bool>("setupUnwritable");
        QTest::addColumn<QString>("message");
        const QString good = "2010-01-01T00:00:00 1 2 3\n2010-01-01T00:00:01 1 2 3\n2010-01-01T00:00:02 1 2 3";
        QTest::newRow("unknown centre") << "NO_SUCH_BODY" << good << "run1.bsp" << false << "'NO_SUCH_BODY'";
        QTest::newRow("no names yet") << "" << good << "run1.bsp" << false << "No spacecraft or centre body";
        QTest::newRow("lines that are no data")
            << "EARTH" << good + "\n2010-01-01T00:00:03  1\t2\n2010-01-01T00:00:04 1 2 inf" << "run1.bsp" << false
            << "line 4: 2010-01-01T00:00:03  1\t2\nline 5: 2010-01-01T00:00:04 1 2 inf";
        QTest::newRow("kernel named after the setup file")
            << "EARTH" << good << "SPKsetFile.bsp" << false << "setup file";
        QTest::newRow("setup file cannot be written") << "EARTH" << good << "run1.bsp" << true << "Can't write";
    }

    void createRefusesWhatWouldMakeAWrongKernel()
    {
        QFETCH(QString, target);
        QFETCH(QString, editor);
        QFETCH(QString, kernel);
        QFETCH(bool, setupUnwritable);
        QFETCH(QString, message);
        useUtility("mkspk", "touch ran");

        InputAndMakeSPKKernelWindow w;
        if (!target.isEmpty())
            w.setSPKParam_slot("HAYABUSA_HP", target, "MOON");
        giveKernels(w);
        if (setupUnwritable)
            w.setFileDialogObject()->setSetupFileName(work.filePath("no/such/folder/SPKsetFile.txt"));
        w.findChild<QTextEdit*>("SPKtextEdit")->setPlainText(editor);

        QString error;
        QVERIFY(!w.makeKernel(work.filePath(kernel), &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        // Nothing the utility would read was left behind, and it did not run.
        if (!setupUnwritable)
            QVERIFY(!QFile::exists("./SPKsetFile.txt"));
        QVERIFY(!QFile::exists("./run1.txt"));
        // A utility once started counts as running until its end has been handled.
        QVERIFY(!w.utilityRunning());
        QVERIFY(!QFile::exists("ran"));
    }

    void createRefusesASetupFileWithoutItsKernels()
    {
        // The toolkit's text-kernel reader refuses a whole file over one empty
        // string, so such a setup file would only make the utility fail.
        useUtility("mkspk", "touch ran");
        useUtility("msopck", "touch ran");
        QString error;
        InputAndMakeSPKKernelWindow spk;
        spk.setSPKParam_slot("HAYABUSA_HP", "EARTH", "MOON");
        spk.setLSKFile_slot("/k/naif0012.tls");
        spk.findChild<QTextEdit*>("SPKtextEdit")->setPlainText("2010-01-01T00:00:00 1 2 3");
        QVERIFY(!spk.makeKernel(work.filePath("run1.bsp"), &error));
        QVERIFY2(error.contains("FRAME_DEF_FILE") && !error.contains("LEAPSECONDS_FILE"), qPrintable(error));
        QVERIFY(!QFile::exists("./SPKsetFile.txt"));

        InputAndMakeCKKernelWindow ck;
        ck.setCKParam_slot("HAYABUSA_HP", -130102);
        ck.setLSKFile_slot("/k/naif0012.tls");
        ck.findChild<QTextEdit*>("CKtextEdit")->setPlainText("2010-01-01T00:00:00 180 0 -90");
        QVERIFY(!ck.makeKernel(work.filePath("att.bc"), &error));
        QVERIFY2(error.contains("SCLK_FILE_NAME, FRAMES_FILE_NAME"), qPrintable(error));
        QVERIFY(!QFile::exists("./CKsetFile.txt"));
        QVERIFY(!QFile::exists("./att.txt"));
        QVERIFY(!spk.utilityRunning() && !ck.utilityRunning());
        QVERIFY(!QFile::exists("ran"));

        // Given them, the same Create goes ahead.
        giveKernels(spk);
        QVERIFY2(spk.makeKernel(work.filePath("run1.bsp"), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("ran"), 10000);
    }

    void createRefusesWhileARunGoesOn()
    {
        useUtility("mkspk", "sleep 2; touch ran");
        InputAndMakeSPKKernelWindow w;
        giveKernels(w);
        w.setSPKParam_slot("HAYABUSA_HP", "EARTH", "MOON");
        auto* edit = w.findChild<QTextEdit*>("SPKtextEdit");
        edit->setPlainText("2010-01-01T00:00:00 1 2 3");
        QString error;
        QVERIFY2(w.makeKernel(work.filePath("run1.bsp"), &error), qPrintable(error));
        const QString dataBefore = readFile("./run1.txt");
        const QString setupBefore = readFile("./SPKsetFile.txt");

        edit->setPlainText("2010-01-01T00:00:00 7 7 7");
        QVERIFY(!w.makeKernel(work.filePath("run2.bsp"), &error));
        QVERIFY2(error.contains("still"), qPrintable(error));
        QCOMPARE(readFile("./run1.txt"), dataBefore);
        QCOMPARE(readFile("./SPKsetFile.txt"), setupBefore);
        QVERIFY(!QFile::exists("./run2.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("ran"), 10000);
        QTest::qWait(200);
        QFile::remove("ran");
        // Once it has ended, Create works again.
        QVERIFY2(w.makeKernel(work.filePath("run2.bsp"), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("ran"), 10000);
    }

    void aFailingUtilityShowsItsOutputAndExitCode()
    {
        useUtility("mkspk", "echo 'no kernel for you'; exit 3");
        InputAndMakeSPKKernelWindow w;
        giveKernels(w);
        w.setSPKParam_slot("HAYABUSA_HP", "EARTH", "MOON");
        QString error;
        QVERIFY2(w.makeKernel(work.filePath("run1.bsp"), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(!outputWindows().isEmpty(), 10000);
        QVERIFY(outputWindows().first()->toPlainText().contains("no kernel for you"));
        QCOMPARE(outputWindows().first()->pos(), QPoint(150, 100));
        QStringList problems;
        QTRY_VERIFY_WITH_TIMEOUT((problems += takeProblemBoxes(), !problems.isEmpty()), 10000);
        QVERIFY2(problems.first().contains("mkspk") && problems.first().contains("exit code 3"),
                 qPrintable(problems.first()));

        // A run that ends well says nothing more than its output.
        closeOutputWindows();
        useUtility("mkspk", "echo made");
        QVERIFY(w.makeKernel(work.filePath("run1.bsp"), &error));
        QTRY_VERIFY_WITH_TIMEOUT(!outputWindows().isEmpty(), 10000);
        QTest::qWait(300);
        QVERIFY(takeProblemBoxes().isEmpty());
    }

    void aMissingUtilityIsReportedWithoutACrash()
    {
        const QString nowhere = work.filePath("nowhere/msopck");
        QSettings("QUILLNOVA2", "QUILLNOVA2").setValue("kerneltools/msopck", nowhere);
        InputAndMakeCKKernelWindow w;
        w.setCKParam_slot("HAYABUSA_HP", -130102);
        w.findChild<QTextEdit*>("CKtextEdit")->setPlainText("2010-01-01T00:00:00 180 0 -90");
        giveKernels(w);
        QString error;
        QVERIFY2(w.makeKernel(work.filePath("att.bc"), &error), qPrintable(error));
        QStringList problems;
        QTRY_VERIFY_WITH_TIMEOUT((problems += takeProblemBoxes(), !problems.isEmpty()), 10000);
        QVERIFY2(problems.first().contains("could not be started") && problems.first().contains(nowhere),
                 qPrintable(problems.first()));
        // The window is still usable: a second Create is not refused as running.
        QVERIFY2(w.makeKernel(work.filePath("att.bc"), &error), qPrintable(error));
    }

    void ckCreateRefusesBadLinesAndAKernelNamedAfterTheSetupFile()
    {
        useUtility("msopck", "touch ran");
        InputAndMakeCKKernelWindow w;
        w.setCKParam_slot("HAYABUSA_HP", -130102);
        auto* edit = w.findChild<QTextEdit*>("CKtextEdit");
        edit->setPlainText("2005-09-12T00:00:00 nan 0 0\n2005-09-12T00:00:01 1 2 3");
        QString error;
        QVERIFY(!w.makeKernel(work.filePath("att.bc"), &error));
        QVERIFY2(error.contains("line 1: 2005-09-12T00:00:00 nan 0 0"), qPrintable(error));
        QVERIFY(!QFile::exists("./att.txt"));

        edit->setPlainText("2005-09-12T00:00:01 1 2 3");
        QVERIFY(!w.makeKernel(work.filePath("CKsetFile.bc"), &error));
        QVERIFY2(error.contains("setup file"), qPrintable(error));
        QVERIFY(!QFile::exists("./CKsetFile.txt"));
        QTest::qWait(100);
        QVERIFY(!QFile::exists("ran"));
    }

    void createRunsTheUtilityWithWholeArguments()
    {
        // A stand-in utility that prints its arguments one per line.
        useUtility("msopck", "for a in \"$@\"; do echo \"[$a]\"; done");

        InputAndMakeCKKernelWindow w;
        w.setCKParam_slot("HAYABUSA_HP", -130102);
        w.findChild<QTextEdit*>("CKtextEdit")->setPlainText("2010-01-01T00:00:00 180 0 -90\n\n");
        giveKernels(w);
        QSignalSpy name(&w, SIGNAL(sendCKDataName_signal(QString)));
        const QString kernel = work.filePath("my kernels/run 1.bc");
        QString error;
        QVERIFY2(w.makeKernel(kernel, &error), qPrintable(error));
        QCOMPARE(name.count(), 1);
        QCOMPARE(readFile("./run 1.txt"), QString("2010-01-01T00:00:00 1 0 0 0\n"));
        QVERIFY(readFile("./CKsetFile.txt").contains("INSTRUMENT_ID          = -130102"));

        QTRY_VERIFY_WITH_TIMEOUT(!outputWindows().isEmpty(), 10000);
        QTextBrowser* output = outputWindows().first();
        QTRY_VERIFY_WITH_TIMEOUT(output->toPlainText().contains("[" + kernel + "]"), 10000);
        QVERIFY(output->toPlainText().contains("[./run 1.txt]"));
        QCOMPARE(output->pos(), QPoint(200, 100));
    }

    // A window that goes away during a run (as at the application's end) asks
    // the program to stop, and the program removes the kernel it was
    // writing: a kill would leave the hidden temporary in the folder.
    void closingAWindowDuringARunLeavesNoTemporary()
    {
        const QString folder = work.filePath("held");
        QVERIFY(QDir().mkpath(folder));
        // The holder writes a kernel's temporary and waits for an end.
        qputenv("QUILL_TEST_HOLDER", QUILL_PENDING_KERNEL_HOLDER);
        for (const bool isSpk : {true, false}) {
            qputenv("QUILL_TEST_HELD", (folder + (isSpk ? "/held.bsp" : "/held.bc")).toUtf8());
            useUtility(isSpk ? "mkspk" : "msopck", "exec \"$QUILL_TEST_HOLDER\" \"$QUILL_TEST_HELD\"");
            {
                InputAndMakeSPKKernelWindow spk;
                InputAndMakeCKKernelWindow ck;
                giveDataSet(spk, ck);
                ck.findChild<QTextEdit*>("CKtextEdit")->setPlainText("2010-01-01T00:00:00 180 0 -90");
                QString error;
                QVERIFY2(isSpk ? spk.makeKernel(work.filePath("run1.bsp"), &error)
                               : ck.makeKernel(work.filePath("att.bc"), &error),
                         qPrintable(error));
                QTRY_VERIFY_WITH_TIMEOUT(!QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty(), 10000);
                QVERIFY(isSpk ? spk.utilityRunning() : ck.utilityRunning());
            }
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }

    // As the user goes: edit the setup text, OK, open it again, type, Cancel,
    // Create. The text confirmed with OK is what the setup file receives.
    void aConfirmedSetupEditSurvivesACancelledReopening()
    {
        useUtility("msopck", "touch ran");
        InputAndMakeCKKernelWindow ck;
        ck.setCKParam_slot("HAYABUSA_HP", -130102);
        giveKernels(ck);
        ck.findChild<QTextEdit*>("CKtextEdit")->setPlainText("2010-01-01T00:00:00 180 0 -90");
        auto* show = ck.findChild<QAction*>("actionShow_Setting_FIle");
        CKSetFileDialog* dialog = ck.setFileDialogObject();
        auto* edit = dialog->findChild<QTextEdit*>("CKSetTextEdit");

        show->trigger();
        QVERIFY(dialog->isVisible());
        edit->setFocus();
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, "\\begintext");
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, "kept by hand");
        const QString confirmed = dialog->text();
        QVERIFY2(confirmed.endsWith("\\begintext\nkept by hand"), qPrintable(confirmed));
        QTest::mouseClick(dialog->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());

        show->trigger();
        QCOMPARE(dialog->text(), confirmed);
        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, " and dropped");
        QTest::mouseClick(dialog->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
        QCOMPARE(dialog->text(), confirmed);

        QString error;
        QVERIFY2(ck.makeKernel(work.filePath("att.bc"), &error), qPrintable(error));
        QCOMPARE(readFile("./CKsetFile.txt"), confirmed);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("ran") && !ck.utilityRunning(), 10000);
    }

    // msopck tags each record with its spacecraft-clock tick and refuses two
    // records on one tick: the editor refuses them too, though their times
    // differ. The fixture clock counts a million ticks a second from 1e17,
    // where doubles lie 16 ticks apart: times 1 us apart share a tick, times
    // 20 us apart do not.
    void ckCreateRefusesTwoRecordsOnOneClockTick()
    {
        useUtility("msopck", "touch ran");
        SpiceDouble start = 0;
        str2et_c("2005-10-13T19:06:00", &start);
        const QString clock = work.filePath("coarse.tsc");
        QFile kernel(clock);
        QVERIFY(kernel.open(QIODevice::WriteOnly | QIODevice::Text));
        kernel.write(QString("\\begindata\n"
                             "SCLK_KERNEL_ID           = ( @2005-01-01/00:00 )\n"
                             "SCLK_DATA_TYPE_999       = ( 1 )\n"
                             "SCLK01_TIME_SYSTEM_999   = ( 1 )\n"
                             "SCLK01_N_FIELDS_999      = ( 2 )\n"
                             "SCLK01_MODULI_999        = ( 1000000000000 1000000 )\n"
                             "SCLK01_OFFSETS_999       = ( 0 0 )\n"
                             "SCLK01_OUTPUT_DELIM_999  = ( 1 )\n"
                             "SCLK_PARTITION_START_999 = ( 0.0 )\n"
                             "SCLK_PARTITION_END_999   = ( 9.0E17 )\n"
                             "SCLK01_COEFFICIENTS_999  = ( 1.0E17 %1 1.0 )\n"
                             "\\begintext\n")
                         .arg(start - 1000.0, 0, 'g', 17)
                         .toUtf8());
        kernel.close();
        furnsh_c(clock.toUtf8().constData());
        const auto tickOf = [](const char* utc) {
            SpiceDouble et = 0, tick = 0;
            str2et_c(utc, &et);
            sce2c_c(-999, et, &tick);
            return tick;
        };
        const char* first = "2005-10-13T19:06:00";
        const char* shared = "2005-10-13T19:06:00.000001";
        const char* next = "2005-10-13T19:06:00.00002";
        // The toolkit gives the first two times one tick, the third another.
        QVERIFY(tickOf(shared) == tickOf(first));
        QVERIFY(tickOf(next) > tickOf(first));

        InputAndMakeCKKernelWindow ck;
        ck.setCKParam_slot("HAYABUSA_HP", -999001);
        giveKernels(ck);
        auto* edit = ck.findChild<QTextEdit*>("CKtextEdit");
        edit->setPlainText(QString("%1 180 0 -90\n%2 180 0 -90").arg(first, shared));
        QString error;
        const bool refused = !ck.makeKernel(work.filePath("att.bc"), &error);
        unload_c(clock.toUtf8().constData());
        QVERIFY(refused);
        QVERIFY2(error.contains(QString("line 2: %1 180 0 -90 (the time falls on the same clock tick").arg(shared)),
                 qPrintable(error));
        QVERIFY(!QFile::exists("./att.txt"));

        furnsh_c(clock.toUtf8().constData());
        edit->setPlainText(QString("%1 180 0 -90\n%2 180 0 -90").arg(first, next));
        const bool made = ck.makeKernel(work.filePath("att.bc"), &error);
        unload_c(clock.toUtf8().constData());
        QVERIFY2(made, qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("ran") && !ck.utilityRunning(), 10000);
    }

    // Create's save dialog asks no "replace?" for an existing kernel, which
    // the programs never replace: the user is told it is kept, and nothing runs.
    void createKeepsAnExistingKernelAndSaysSoBeforeAnythingRuns()
    {
        InputAndMakeSPKKernelWindow spk;
        InputAndMakeCKKernelWindow ck;
        readyToCreate(spk, ck);
        const struct
        {
            QWidget* window;
            const char* button;
            const char* kernel;
        } cases[] = {{&spk, "saveSPKDataButton", "old.bsp"}, {&ck, "saveCKDataButton", "old.bc"}};
        for (const auto& c : cases) {
            const QString kernel = work.filePath(c.kernel);
            QFile old(kernel);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier kernel");
            old.close();
            ModalAnswerer answers;
            answers.typeNames({kernel});
            QTest::mouseClick(c.window->findChild<QPushButton*>(c.button), Qt::LeftButton);
            QCOMPARE(answers.fileDialogs.size(), 1);
            QCOMPARE(answers.messages.size(), 1);
            const QString& told = answers.messages.first();
            QVERIFY2(told.contains(kernel) && told.contains("exists already") && told.contains("kept"),
                     qPrintable(told));
            QCOMPARE(readFile(kernel), QString("an earlier kernel"));
            QVERIFY(!QFile::exists("./SPKsetFile.txt") && !QFile::exists("./CKsetFile.txt"));
            QVERIFY(!QFile::exists("./old.txt"));
        }
        QVERIFY(!spk.utilityRunning() && !ck.utilityRunning());
        QVERIFY(!QFile::exists("ran"));
    }

    // Create writes its data file as ./NAME.txt in the working folder,
    // wherever the kernel goes: a file of that name there, or a link, is
    // someone else's until the user agrees to lose it.
    void createReplacesAnotherDataFileOnlyWhenTheUserAgrees()
    {
        InputAndMakeSPKKernelWindow spk;
        InputAndMakeCKKernelWindow ck;
        readyToCreate(spk, ck);
        QVERIFY(QDir().mkpath(work.filePath("kernels")));
        const QString elsewhere = work.filePath("leapseconds copy.tls");
        const struct
        {
            QWidget* window;
            const char* button;
            const char* kernel;
            const char* dataFile;
            bool link;
        } cases[] = {{&spk, "saveSPKDataButton", "kernels/run1.bsp", "./run1.txt", false},
                     {&ck, "saveCKDataButton", "kernels/att.bc", "./att.txt", false},
                     {&spk, "saveSPKDataButton", "kernels/k.bsp", "./k.txt", true},
                     {&ck, "saveCKDataButton", "kernels/k.bc", "./k.txt", true}};
        for (const auto& c : cases) {
            for (const bool agree : {false, true}) {
                const QString which = QString("%1%2, %3").arg(c.dataFile, c.link ? " (a link)" : "",
                                                              agree ? "agreed" : "not agreed");
                QFile::remove(c.dataFile);
                QFile::remove("ran");
                QFile target(elsewhere);
                QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
                target.write("a user's file");
                target.close();
                if (c.link)
                    QVERIFY(QFile::link(elsewhere, c.dataFile));
                else
                    QVERIFY(QFile::copy(elsewhere, c.dataFile));
                ModalAnswerer answers;
                answers.answerYes = agree;
                answers.typeNames({work.filePath(c.kernel)});
                QTest::mouseClick(c.window->findChild<QPushButton*>(c.button), Qt::LeftButton);
                QVERIFY2(answers.messages.size() == 1, qPrintable(which + ": " + answers.messages.join(" / ")));
                const QString& asked = answers.messages.first();
                QVERIFY2(asked.contains(c.dataFile) && (!c.link || asked.contains(elsewhere)), qPrintable(asked));
                // What the link points to is never written.
                QCOMPARE(readFile(elsewhere), QString("a user's file"));
                if (!agree) {
                    QCOMPARE(QFileInfo(c.dataFile).isSymLink(), c.link);
                    QCOMPARE(readFile(c.dataFile), QString("a user's file"));
                    QTest::qWait(100);
                    QVERIFY2(!QFile::exists("ran"), qPrintable(which));
                    continue;
                }
                QVERIFY2(!QFileInfo(c.dataFile).isSymLink(), qPrintable(which));
                QVERIFY2(readFile(c.dataFile).startsWith("2010"), qPrintable(which));
                QTRY_VERIFY_WITH_TIMEOUT(QFile::exists("ran"), 10000);
                QTRY_VERIFY_WITH_TIMEOUT(!spk.utilityRunning() && !ck.utilityRunning(), 10000);
            }
        }
        // A data file the window wrote itself, unchanged since, is its own to
        // replace; a call that nobody answers never replaces another's.
        QString error;
        QFile::remove("ran");
        QVERIFY2(ck.makeKernel(work.filePath("kernels/again.bc"), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(!ck.utilityRunning(), 10000);
        QVERIFY2(ck.makeKernel(work.filePath("kernels/again.bc.2.bc"), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(!ck.utilityRunning(), 10000);
        QFile edited("./again.txt");
        QVERIFY(edited.open(QIODevice::Append));
        edited.write("edited\n");
        edited.close();
        QVERIFY(!ck.makeKernel(work.filePath("other/again.bc"), &error));
        QVERIFY2(error.contains("./again.txt exists already") && error.contains("kept"), qPrintable(error));
        QVERIFY(readFile("./again.txt").endsWith("edited\n"));
        // A setup file's link is kept, with what it points to.
        QFile::remove("./CKsetFile.txt");
        QVERIFY(QFile::link(elsewhere, "./CKsetFile.txt"));
        QVERIFY(!ck.makeKernel(work.filePath("kernels/linked.bc"), &error));
        QVERIFY2(error.contains("./CKsetFile.txt is a link to " + elsewhere) && error.contains("kept"),
                 qPrintable(error));
        QVERIFY(QFileInfo("./CKsetFile.txt").isSymLink());
        QCOMPARE(readFile(elsewhere), QString("a user's file"));
        QVERIFY(!QFile::exists("./linked.txt"));
        QFile::remove("./CKsetFile.txt");
    }

    // Two windows, here or in two applications started in one folder, share
    // ./CKsetFile.txt: a Create must not rewrite it while the other's msopck
    // has yet to read it. Each kernel carries its own window's instrument.
    void twoWindowsCreatingCksBackToBackEachKeepItsInstrument()
    {
        // msopck as it is, started a little late, as on a loaded machine.
        // (Its path, which may hold any character, goes through the environment.)
        qputenv("QUILL_TEST_MSOPCK", QUILL_MSOPCK);
        useUtility("msopck", "sleep 1; exec \"$QUILL_TEST_MSOPCK\" \"$@\"");
        const QString lsk = QUILL_SHARED_DATA "/generic/naif0012.tls";
        const QString sclk = data(hayabusa::sclk);
        const QString fk = data(hayabusa::hpFk);
        furnsh_c(sclk.toUtf8().constData());
        InputAndMakeCKKernelWindow first;
        InputAndMakeCKKernelWindow second;
        const SpiceInt ids[] = {-130102, -130103};
        InputAndMakeCKKernelWindow* windows[] = {&first, &second};
        for (int i = 0; i < 2; ++i) {
            windows[i]->setCKParam_slot("HAYABUSA_HP", ids[i]);
            windows[i]->setLSKFile_slot(lsk);
            windows[i]->setSCLKFile_slot(sclk);
            windows[i]->setFKFile_slot(fk);
            windows[i]->findChild<QTextEdit*>("CKtextEdit")
                ->setPlainText("2005-10-13T19:06:00 180 0 -90\n2005-10-13T19:07:00 170 5 -80");
        }
        const QString kernels[] = {work.filePath("first.bc"), work.filePath("second.bc")};
        QString error;
        QVERIFY2(first.makeKernel(kernels[0], &error), qPrintable(error));
        // The second Create while the first run goes on is refused, saying why.
        QVERIFY(!second.makeKernel(kernels[1], &error));
        QVERIFY2(error.contains("./CKsetFile.txt is in use")
                     && error.contains(QFileInfo("./CKsetFile.txt.lock").absoluteFilePath()),
                 qPrintable(error));
        QVERIFY(!QFile::exists("./second.txt"));
        QTRY_VERIFY_WITH_TIMEOUT(!first.utilityRunning(), 20000);
        QVERIFY2(second.makeKernel(kernels[1], &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(!second.utilityRunning(), 20000);
        for (int i = 0; i < 2; ++i) {
            QVERIFY2(QFileInfo(kernels[i]).isFile(), qPrintable(kernels[i]));
            QCOMPARE(ckInstruments(kernels[i]), QList<SpiceInt>{ids[i]});
        }
        QVERIFY(!QFile::exists("./CKsetFile.txt.lock"));
    }

    // A lock file whose holder cannot be checked must not refuse every Create
    // for good: one that names no holder (a crash, a power cut before its
    // words reached the disk) is a leftover once it is a few seconds old;
    // one made on another computer sharing the folder is named, with its
    // host and process, in a refusal that says how to clear it.
    void aLockWhoseHolderCannotBeCheckedLeavesAWayForward()
    {
        qputenv("QUILL_TEST_MSOPCK", QUILL_MSOPCK);
        useUtility("msopck", "exec \"$QUILL_TEST_MSOPCK\" \"$@\"");
        const QString sclk = data(hayabusa::sclk);
        furnsh_c(sclk.toUtf8().constData());
        InputAndMakeCKKernelWindow window;
        window.setCKParam_slot("HAYABUSA_HP", -130102);
        window.setLSKFile_slot(QUILL_SHARED_DATA "/generic/naif0012.tls");
        window.setSCLKFile_slot(sclk);
        window.setFKFile_slot(data(hayabusa::hpFk));
        window.findChild<QTextEdit*>("CKtextEdit")->setPlainText("2005-10-13T19:06:00 180 0 -90\n"
                                                                 "2005-10-13T19:07:00 170 5 -80");
        const QString lockFile = "./CKsetFile.txt.lock";
        const QString lockPath = QFileInfo(lockFile).absoluteFilePath();
        const qint64 twoDays = 2 * 24 * 3600;
        // Another computer's lock, in QLockFile's words: process, program,
        // host, machine id, boot id.
        const QByteArray otherHost = "4242\nquillnova2\nfarhost.example\n0123456789abcdef0123456789abcdef\n"
                                     "01234567-89ab-cdef-0123-456789abcdef\n";
        const struct
        {
            const char* name;
            QByteArray words;
            qint64 age;
            bool systemLocked; // by a holder still writing its words
            bool taken;
            QStringList named;
        } cases[] = {
            {"empty, two days old", "", twoDays, false, true, {}},
            {"words that name no holder, two days old", QByteArray("\x7f\x01 junk\0\xff", 9), twoDays, false, true,
             {}},
            {"empty, made a moment ago", "", 0, false, false, {lockPath, "a moment ago"}},
            {"empty, two days old, held by its writer", "", twoDays, true, false, {lockPath, "delete " + lockPath}},
            {"another computer's, two days old", otherHost, twoDays, false, false,
             {lockPath, "farhost.example", "quillnova2 (process 4242)", "delete " + lockPath}},
        };
        int made = 0;
        for (const auto& c : cases) {
            QFile lock(lockFile);
            QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
            lock.write(c.words);
            lock.close();
            const time_t when = time(nullptr) - c.age;
            const utimbuf times{when, when};
            QVERIFY(::utime(lockFile.toLocal8Bit().constData(), &times) == 0);
            const int holder = c.systemLocked ? ::open(lockFile.toLocal8Bit().constData(), O_RDWR) : -1;
            if (c.systemLocked)
                QVERIFY(holder >= 0 && ::flock(holder, LOCK_EX | LOCK_NB) == 0);

            const QString kernel = work.filePath(QString("made%1.bc").arg(made));
            QString error;
            const bool created = window.makeKernel(kernel, &error);
            if (holder >= 0)
                ::close(holder);
            QVERIFY2(created == c.taken, qPrintable(QString(c.name) + ": " + error));
            if (c.taken) {
                QTRY_VERIFY_WITH_TIMEOUT(!window.utilityRunning(), 20000);
                QVERIFY2(QFileInfo(kernel).isFile(), c.name);
                QCOMPARE(ckInstruments(kernel), QList<SpiceInt>{-130102});
                QVERIFY2(!QFile::exists(lockFile), c.name);
                ++made;
                continue;
            }
            for (const QString& word : c.named)
                QVERIFY2(error.contains(word), qPrintable(QString(c.name) + ": " + error));
            // The holder's file is kept as it was, and nothing is written.
            QCOMPARE(QFileInfo(lockFile).size(), qint64(c.words.size()));
            QVERIFY(!QFile::exists("./made" + QString::number(made) + ".txt"));
            QVERIFY(!QFileInfo(kernel).exists());
            QFile::remove(lockFile);
        }
    }
};

QTEST_MAIN(TestKernelToolsWindows)
#include "tst_kerneltools_windows.moc"
