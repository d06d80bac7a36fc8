// Kernels made from the main window as a user makes them: the real Hayabusa
// data set loaded, read-outs written into the data-entry windows at several
// epochs, Create answered in its save dialog, and the kernel that our mkspk
// or msopck wrote read back with the toolkit.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "cksetfiledialog.h"
#include "inputandmakeckkernelwindow.h"
#include "inputandmakespkkernelwindow.h"
#include "kernelmainwindow.h"
#include "spiceerrorprobe.h"

#include "../support/hayabusadata.h"
#include "../support/modalanswerer.h"
#include "../support/qtappsuite.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

QString dataFile(const char* relative) { return QString::fromStdString(hayabusa::dataPath(relative)); }

QStringList amicaKernels()
{
    using namespace hayabusa;
    QStringList files;
    for (const char* k : join({baseKernels(), {amicaIk, amicaAddendum}, amicaSlices()}))
        files << dataFile(k);
    return files;
}

// Epochs in the data set's coverage, both slices, the later ones picked first
// so that the window must sort them.
const char* const epochs[] = {"2005-10-13T19:13:30", "2005-10-13T19:03:00", "2005-10-13T19:04:15",
                              "2005-10-13T19:06:40", "2005-10-13T19:12:05"};

// Answers the next save dialog with a file name, as a user types it.
class SaveDialogAnswerer : public QObject
{
public:
    explicit SaveDialogAnswerer(const QString& answer) : answer(answer)
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            titles << dialog->windowTitle();
            filters << dialog->nameFilters().join(";;");
            if (titles.size() > 3) {
                dialog->reject();
                return;
            }
            if (auto* field = dialog->findChild<QLineEdit*>("fileNameEdit"))
                field->setText(this->answer);
            static_cast<QDialog*>(dialog)->accept();
        });
        timer.start(50);
    }

    QStringList titles;
    QStringList filters;

private:
    QString answer;
    QTimer timer;
};

// The texts of the windows' problem boxes and warnings, closed as they show.
QStringList closeBoxes()
{
    QStringList seen;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible())
            continue;
        seen << box->windowTitle() + " | " + box->text();
        box->close();
    }
    return seen;
}

QString outputText()
{
    QString text;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QTextBrowser*>(w); b && b->isVisible())
            text += b->toPlainText();
    return text;
}

// Lets the event loop run until `done` holds or `ms` have passed; says
// whether it holds (QtTest's own waiting macros report to QtTest, not here).
template <typename Done>
bool waitFor(Done done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Waits for the utility a data-entry window started to end. The process
// turns to not running in the same step that reports its end, in which the
// window shows its output and any problem box: nothing is left to wait for.
template <typename DataEntryWindow>
bool utilityEnded(const DataEntryWindow* w)
{
    return waitFor([w] { return !w->utilityRunning(); }, 30000);
}

QDateTime utc(const char* text) { return QDateTime::fromString(text, Qt::ISODate).toUTC(); }

// A string value of a setup file as the utilities read it: through the
// toolkit's text-kernel reader, pieces continued with '+' joined again (a
// long path is written in pieces, which a look at the raw text would miss).
QString setupValue(const QString& setupFile, const char* key)
{
    SpiceErrorProbe probe;
    ldpool_c(setupFile.toUtf8().constData());
    SpiceChar value[2048] = {};
    SpiceInt size = 0;
    SpiceBoolean found = SPICEFALSE;
    stpool_c(key, 0, "+", sizeof value, value, &size, &found);
    if (probe.failed() || !found)
        return QString("<%1 not read: %2>").arg(key, SpiceErrorProbe::shortMessage());
    return QString::fromUtf8(value);
}

SpiceInt setupInteger(const QString& setupFile, const char* key)
{
    SpiceErrorProbe probe;
    ldpool_c(setupFile.toUtf8().constData());
    SpiceInt n = 0;
    SpiceInt value = 0;
    SpiceBoolean found = SPICEFALSE;
    gipool_c(key, 0, 1, &n, &value, &found);
    return probe.failed() || !found ? 0 : value;
}

class MainWindowKernels : public QtAppSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        startDir = QDir::currentPath();
        // The setup and data files go to the working directory.
        QDir::setCurrent(work.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, work.path());
        // Our programs, as the set-up builds them beside the application.
        QSettings settings("QUILLNOVA2", "QUILLNOVA2");
        settings.setValue("kerneltools/mkspk", QUILL_APP_BINARY_DIR "/mkspk");
        settings.setValue("kerneltools/msopck", QUILL_APP_BINARY_DIR "/msopck");

        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (readsDataSetFirst())
            readDataSet();
    }

    virtual bool readsDataSetFirst() const { return true; }

    void readDataSet(const QStringList& more = {})
    {
        window->loadDataSet(amicaKernels() + more);
        ASSERT_EQ(window->ui->targetlabel->text(), "ITOKAWA");
    }

    void TearDown() override
    {
        window.reset();
        kclear_c();
        QDir::setCurrent(startDir);
    }

    // Puts the main window at an epoch through its start editor.
    void showEpoch(const char* epoch)
    {
        window->ui->startUTCdateTimeEdit->setDateTime(utc(epoch));
        ASSERT_EQ(window->ui->UTCtime->text(), epoch);
    }

    // Unchecks the Load box of every listed kernel whose name holds `part`.
    void unloadListed(const QString& part)
    {
        auto* table = window->kernelWindow->findChild<QTableWidget*>("kerneltableWidget");
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->item(row, 0)->text().contains(part))
                if (auto* box = qobject_cast<QCheckBox*>(table->cellWidget(row, 2)); box && box->isChecked())
                    box->click();
    }

    QTemporaryDir work;
    QString startDir;
    std::unique_ptr<MainWindow> window;
};


TEST_F(MainWindowKernels, PositionsWrittenFromTheReadoutsComeBackFromTheMadeSpk)
{
    window->ui->actionMake_SPK->trigger();
    InputAndMakeSPKKernelWindow* spkWindow = window->spkInputWindow;
    ASSERT_TRUE(spkWindow->isVisible());

    struct Shown
    {
        SpiceDouble et;
        double x, y, z;
    };
    QVector<Shown> shown;
    for (const char* epoch : epochs) {
        showEpoch(epoch);
        SpiceDouble et = 0;
        utc2et_c(epoch, &et);
        shown.append({et, window->ui->SCPosXdoubleSpinBox->value(), window->ui->SCPosYdoubleSpinBox->value(),
                      window->ui->SCPosZdoubleSpinBox->value()});
        spkWindow->findChild<QPushButton*>("WriteDateButton")->click();
    }
    const QStringList lines = spkWindow->findChild<QTextEdit*>("SPKtextEdit")->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines.first().startsWith("2005-10-13T19:03:00 "));
    EXPECT_TRUE(lines.last().startsWith("2005-10-13T19:13:30 "));

    const QString kernel = work.filePath("hayabusa_made.bsp");
    {
        SaveDialogAnswerer answerer(kernel);
        spkWindow->findChild<QPushButton*>("saveSPKDataButton")->click();
        ASSERT_EQ(answerer.titles, QStringList{"Save SPK data file"});
        EXPECT_EQ(answerer.filters, QStringList{"bsp File(*.bsp)"});
    }
    // The kernel tools took the data set's leapseconds kernel and, of its two
    // frames kernels, the one that defines the frame of the positions.
    EXPECT_EQ(setupValue("./SPKsetFile.txt", "LEAPSECONDS_FILE"), dataFile(hayabusa::lsk));
    EXPECT_EQ(setupValue("./SPKsetFile.txt", "FRAME_DEF_FILE"), dataFile(hayabusa::hpFk));
    EXPECT_EQ(setupInteger("./SPKsetFile.txt", "OBJECT_ID"), -130);
    EXPECT_EQ(setupInteger("./SPKsetFile.txt", "CENTER_ID"), 2025143);

    ASSERT_TRUE(utilityEnded(spkWindow));
    EXPECT_TRUE(closeBoxes().isEmpty());
    ASSERT_TRUE(QFile::exists(kernel)) << qPrintable(outputText());

    // The data set's own Hayabusa ephemeris goes, through the kernel list;
    // what is left to answer is the made kernel.
    unloadListed(".ale_");
    window->ui->action_Kernel->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->kernelWindow));
    QTest::qWait(200);
    QDir().mkpath(QUILL_ARTIFACT_DIR);
    EXPECT_TRUE(window->kernelWindow->grab().save(QUILL_ARTIFACT_DIR "/kernel-list.png"));
    {
        SpiceErrorProbe probe;
        SpiceDouble pos[3];
        SpiceDouble lt = 0;
        spkpos_c("HAYABUSA", shown.first().et, "HAYABUSA_HP", "NONE", "ITOKAWA", pos, &lt);
        EXPECT_TRUE(probe.failed()) << "the data set's ephemeris is still loaded";
    }
    furnsh_c(kernel.toUtf8().constData());
    for (const Shown& s : shown) {
        SpiceErrorProbe probe;
        SpiceDouble pos[3] = {};
        SpiceDouble lt = 0;
        spkpos_c("HAYABUSA", s.et, "HAYABUSA_HP", "NONE", "ITOKAWA", pos, &lt);
        ASSERT_FALSE(probe.failed()) << SpiceErrorProbe::shortMessage();
        // The view shows x and y negated.
        EXPECT_NEAR(pos[0], -s.x, 1e-9) << s.et;
        EXPECT_NEAR(pos[1], -s.y, 1e-9) << s.et;
        EXPECT_NEAR(pos[2], s.z, 1e-9) << s.et;
    }
    unload_c(kernel.toUtf8().constData());
}

TEST_F(MainWindowKernels, AttitudesWrittenFromTheReadoutsComeBackFromTheMadeCk)
{
    window->ui->actionMake_CK->trigger();
    InputAndMakeCKKernelWindow* ckWindow = window->ckInputWindow;
    ASSERT_TRUE(ckWindow->isVisible());
    ASSERT_EQ(window->instId, -130102);

    struct Shown
    {
        SpiceDouble et;
        double roll, pitch, yaw;
        SpiceDouble toInstrument[3][3];
    };
    QVector<Shown> shown;
    for (const char* epoch : epochs) {
        showEpoch(epoch);
        Shown s{};
        utc2et_c(epoch, &s.et);
        s.roll = window->ui->SCRolldoubleSpinBox->value();
        s.pitch = window->ui->SCPitchdoubleSpinBox->value();
        s.yaw = window->ui->SCYawdoubleSpinBox->value();
        // The data set's own attitude, for an independent look at the direction.
        pxform_c("HAYABUSA_HP", "HAYABUSA_AMICA", s.et, s.toInstrument);
        shown.append(s);
        ckWindow->findChild<QPushButton*>("WriteDateButton")->click();
    }
    ASSERT_EQ(ckWindow->findChild<QTextEdit*>("CKtextEdit")->toPlainText().split('\n').size(), 5);

    const QString kernel = work.filePath("amica_made.bc");
    {
        SaveDialogAnswerer answerer(kernel);
        ckWindow->findChild<QPushButton*>("saveCKDataButton")->click();
        ASSERT_EQ(answerer.titles, QStringList{"Save CK data file"});
    }
    EXPECT_EQ(setupValue("./CKsetFile.txt", "SCLK_FILE_NAME"), dataFile(hayabusa::sclk));
    EXPECT_EQ(setupValue("./CKsetFile.txt", "LSK_FILE_NAME"), dataFile(hayabusa::lsk));
    EXPECT_EQ(setupValue("./CKsetFile.txt", "FRAMES_FILE_NAME"), dataFile(hayabusa::hpFk));
    EXPECT_EQ(setupInteger("./CKsetFile.txt", "INSTRUMENT_ID"), -130102);

    ASSERT_TRUE(utilityEnded(ckWindow));
    EXPECT_TRUE(closeBoxes().isEmpty());
    ASSERT_TRUE(QFile::exists(kernel)) << qPrintable(outputText());

    furnsh_c(kernel.toUtf8().constData());
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.et);
        SpiceErrorProbe probe;
        SpiceDouble ticks = 0;
        sce2c_c(-130, s.et, &ticks);
        SpiceDouble cmat[3][3];
        SpiceDouble clkout = 0;
        SpiceBoolean found = SPICEFALSE;
        ckgp_c(-130102, ticks, 0.0, "HAYABUSA_HP", cmat, &clkout, &found);
        ASSERT_FALSE(probe.failed()) << SpiceErrorProbe::shortMessage();
        ASSERT_TRUE(found);

        // The C-matrix takes HAYABUSA_HP to the instrument, as the data set's
        // own frames do (to the rounding of the shown angles).
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(cmat[i][j], s.toInstrument[i][j], 5e-5) << i << "," << j;

        // The angles the main window shows, by its rule: from the
        // instrument-to-HP matrix R, (a3, a2, a1) = m2eul(R, 1, 2, 3),
        // x = -a3 in degrees, roll = 180 - x folded, pitch = -a2, yaw = -a1 - 90.
        SpiceDouble r[3][3];
        xpose_c(cmat, r);
        SpiceDouble a3 = 0, a2 = 0, a1 = 0;
        m2eul_c(r, 1, 2, 3, &a3, &a2, &a1);
        const double x = -a3 * dpr_c();
        const double roll = x >= 0 ? 180.0 - x : -(180.0 + x);
        EXPECT_NEAR(roll, s.roll, 1e-3);
        EXPECT_NEAR(-a2 * dpr_c(), s.pitch, 1e-3);
        EXPECT_NEAR(-a1 * dpr_c() - 90.0, s.yaw, 1e-3);
    }
    unload_c(kernel.toUtf8().constData());
}

// The kernel windows opened before any data set is read.
class MainWindowKernelsFromTheStart : public MainWindowKernels
{
protected:
    bool readsDataSetFirst() const override { return false; }

    // Clicks a Create button, answering its save dialog with `kernel`; the
    // texts of the message boxes it showed.
    static QStringList create(QPushButton* button, const QString& kernel)
    {
        ModalAnswerer answerer;
        answerer.typeNames({kernel});
        button->click();
        // The save dialog and the boxes Create opens on its way are modal:
        // the click returns once they have been answered.
        if (answerer.fileDialogs.size() != 1)
            ADD_FAILURE() << "Create showed " << answerer.fileDialogs.size() << " save dialogs, not one";
        return answerer.messages;
    }
};

TEST_F(MainWindowKernelsFromTheStart, AnSpkOfTypedFractionalEpochsIsMadeAfterAnEarlyRefusedCreate)
{
    window->ui->actionMake_SPK->trigger();
    InputAndMakeSPKKernelWindow* spkWindow = window->spkInputWindow;
    auto* editor = spkWindow->findChild<QTextEdit*>("SPKtextEdit");
    auto* createButton = spkWindow->findChild<QPushButton*>("saveSPKDataButton");
    const QString kernel = work.filePath("typed.bsp");

    // No data set yet: no target, no kernels.
    editor->setPlainText("2005-10-13T19:04:15 1 2 3");
    const QStringList refused = create(createButton, kernel);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.first().contains("No spacecraft or centre body")) << qPrintable(refused.first());

    readDataSet();
    // Positions typed by hand as the view shows them (x and y negated), at
    // epochs between whole seconds, two of them in one second.
    const char* typedEpochs[] = {"2005-10-13T19:04:15.25", "2005-10-13T19:04:15.75", "2005-10-13T19:05:00.5",
                                 "2005-10-13T19:06:00.125"};
    struct Typed
    {
        SpiceDouble et;
        double x, y, z;
    };
    QVector<Typed> typed;
    QStringList lines;
    for (const char* epoch : typedEpochs) {
        Typed t{};
        str2et_c(epoch, &t.et);
        SpiceDouble pos[3];
        SpiceDouble lt = 0;
        spkpos_c("HAYABUSA", t.et, "HAYABUSA_HP", "NONE", "ITOKAWA", pos, &lt);
        // Six significant digits, as the data file carries them.
        t.x = QString::number(-pos[0], 'g', 6).toDouble();
        t.y = QString::number(-pos[1], 'g', 6).toDouble();
        t.z = QString::number(pos[2], 'g', 6).toDouble();
        typed.append(t);
        lines << QString("%1 %2 %3 %4").arg(epoch).arg(t.x, 0, 'g', 6).arg(t.y, 0, 'g', 6).arg(t.z, 0, 'g', 6);
    }
    editor->setPlainText(lines.join('\n'));
    const QStringList boxes = create(createButton, kernel);
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join('\n'));
    ASSERT_TRUE(utilityEnded(spkWindow));
    EXPECT_TRUE(closeBoxes().isEmpty());
    ASSERT_TRUE(QFile::exists(kernel)) << qPrintable(outputText());
    EXPECT_EQ(setupValue("./SPKsetFile.txt", "LEAPSECONDS_FILE"), dataFile(hayabusa::lsk));

    unloadListed(".ale_");
    furnsh_c(kernel.toUtf8().constData());
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.et);
        SpiceErrorProbe probe;
        SpiceDouble pos[3] = {};
        SpiceDouble lt = 0;
        spkpos_c("HAYABUSA", t.et, "HAYABUSA_HP", "NONE", "ITOKAWA", pos, &lt);
        ASSERT_FALSE(probe.failed()) << SpiceErrorProbe::shortMessage();
        EXPECT_NEAR(pos[0], -t.x, 1e-9);
        EXPECT_NEAR(pos[1], -t.y, 1e-9);
        EXPECT_NEAR(pos[2], t.z, 1e-9);
    }
    unload_c(kernel.toUtf8().constData());
}

TEST_F(MainWindowKernelsFromTheStart, ACkMadeAfterAnEarlyRefusedCreateIsForTheInstrumentPickedLast)
{
    window->ui->actionMake_CK->trigger();
    InputAndMakeCKKernelWindow* ckWindow = window->ckInputWindow;
    auto* createButton = ckWindow->findChild<QPushButton*>("saveCKDataButton");
    const QString kernel = work.filePath("picked.bc");

    // Both roads into the setup text before a data set: Setting > Show
    // Setting File, and Create (with nothing listed yet).
    ckWindow->findChild<QAction*>("actionShow_Setting_FIle")->trigger();
    ckWindow->setFileDialogObject()->close();
    const QStringList refused = create(createButton, kernel);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.first().contains("LSK_FILE_NAME")) << qPrintable(refused.first());

    readDataSet({dataFile(hayabusa::nirsIk), dataFile(hayabusa::nirsAddendum)});
    // A load lists AMICA alone; the combo is how the main window shows
    // another instrument as picked.
    window->ui->InstcomboBox->addItem("HAYABUSA_NIRS");
    window->ui->InstcomboBox->setCurrentText("HAYABUSA_NIRS");
    SpiceInt nirs = 0;
    SpiceBoolean found = SPICEFALSE;
    bodn2c_c("HAYABUSA_NIRS", &nirs, &found);
    ASSERT_TRUE(found);
    ASSERT_NE(nirs, window->instId);

    QVector<SpiceDouble> written;
    for (const char* epoch : {epochs[1], epochs[2], epochs[3]}) {
        showEpoch(epoch);
        SpiceDouble et = 0;
        str2et_c(epoch, &et);
        written.append(et);
        ckWindow->findChild<QPushButton*>("WriteDateButton")->click();
    }
    const QStringList boxes = create(createButton, kernel);
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join('\n'));
    ASSERT_TRUE(utilityEnded(ckWindow));
    EXPECT_TRUE(closeBoxes().isEmpty());
    ASSERT_TRUE(QFile::exists(kernel)) << qPrintable(outputText());
    EXPECT_EQ(setupInteger("./CKsetFile.txt", "INSTRUMENT_ID"), nirs);
    EXPECT_EQ(setupValue("./CKsetFile.txt", "SCLK_FILE_NAME"), dataFile(hayabusa::sclk));

    furnsh_c(kernel.toUtf8().constData());
    for (SpiceDouble et : written) {
        SCOPED_TRACE(et);
        SpiceErrorProbe probe;
        SpiceDouble ticks = 0;
        sce2c_c(-130, et, &ticks);
        SpiceDouble cmat[3][3];
        SpiceDouble clkout = 0;
        found = SPICEFALSE;
        ckgp_c(nirs, ticks, 0.0, "HAYABUSA_HP", cmat, &clkout, &found);
        ASSERT_FALSE(probe.failed()) << SpiceErrorProbe::shortMessage();
        EXPECT_TRUE(found);
        ckgp_c(window->instId, ticks, 0.0, "HAYABUSA_HP", cmat, &clkout, &found);
        EXPECT_FALSE(found) << "the kernel holds the first instrument";
    }
    unload_c(kernel.toUtf8().constData());
}

TEST_F(MainWindowKernels, AKernelThatCannotBeWrittenIsReportedWithTheUtilitysWordsAndExitCode)
{
    window->ui->actionMake_SPK->trigger();
    InputAndMakeSPKKernelWindow* spkWindow = window->spkInputWindow;
    for (const char* epoch : {epochs[1], epochs[2], epochs[3]}) {
        showEpoch(epoch);
        spkWindow->findChild<QPushButton*>("WriteDateButton")->click();
    }
    // A folder that is not there: the files the utility reads are written in
    // the working directory, the kernel cannot be.
    const QString kernel = work.filePath("no/such/folder/made.bsp");
    QString error;
    ASSERT_TRUE(spkWindow->makeKernel(kernel, &error)) << qPrintable(error);
    ASSERT_TRUE(waitFor([&] { return !spkWindow->utilityRunning(); }, 30000));
    QStringList boxes;
    ASSERT_TRUE(waitFor([&] { return boxes += closeBoxes(), !boxes.isEmpty(); }, 10000));
    EXPECT_TRUE(boxes.first().contains("exit code")) << qPrintable(boxes.join("\n"));
    EXPECT_TRUE(outputText().contains("no/such/folder/made.bsp")) << qPrintable(outputText());
    EXPECT_FALSE(QFile::exists(kernel));
    EXPECT_TRUE(QDir(work.path()).entryList({"*.bsp*"}, QDir::Files).isEmpty());
}

} // namespace
