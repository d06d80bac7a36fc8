// A real data set loaded through the main window: what the form, the view and
// the kernel list receive, the read-outs at epochs the user picks in the
// start editor, and a batch with broken parts that still loads the rest.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "drawglwidget.h"

#include "../support/hayabusadata.h"
#include "../support/qtappsuite.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

QString dataFile(const char* relative) { return QString::fromStdString(hayabusa::dataPath(relative)); }

// The kernels of the AMICA image st_2458542208_v, in the order a user picks them.
QStringList amicaKernels()
{
    using namespace hayabusa;
    QStringList files;
    for (const char* k : join({baseKernels(), {amicaIk, amicaAddendum, nirsIk}, amicaSlices()}))
        files << dataFile(k);
    return files;
}

const QString targetObj = dataFile(hayabusa::itokawaObj);
const QString targetMtl = dataFile(hayabusa::itokawaMtl);
const QString targetDsk = dataFile(hayabusa::itokawaDsk);

// Read-outs expected at two epochs, one in each SPK slice. Made once with
// the toolkit (CSPICE N0067 through spiceypy) after loading amicaKernels():
//   position: spkpos("HAYABUSA", et, "HAYABUSA_HP", "NONE", "ITOKAWA") with x and y negated;
//   distances: the norm of that position, and of HAYABUSA relative to EARTH
//     (same frame and correction) converted with convrt("KM", "AU");
//   illumination: sincpt("Ellipsoid", "ITOKAWA", et, "IAU_ITOKAWA", "LT+S", "HAYABUSA",
//     frame, boresight) with getfov(-130102) giving frame "HAYABUSA_AMICA" and its boresight,
//     then ilumin at that point, in degrees;
//   attitude: R = pxform("HAYABUSA_AMICA", "HAYABUSA_HP", et), (a3, a2, a1) = m2eul(R, 1, 2, 3),
//     x = -deg(a3), roll = 180 - x (x >= 0) or -(180 + x), pitch = -deg(a2), yaw = -deg(a1) - 90.
// Unrounded, so that the test shows the rounding of each read-out.
struct Epoch
{
    const char* utc;
    double x, y, z;
    double targetKm, earthAu;
    double phase, incidence, emission;
    double roll, pitch, yaw;
};

const Epoch epochs[] = {
    {"2005-10-13T19:03:00", -1.4063440, 0.2070238, 8.7557749, 8.8704146, 2.0045548, 0.59639, 67.59606, 67.00725,
     -0.596347, -9.419194, 0.211918},
    {"2005-10-13T19:13:30", -1.4064401, 0.2085958, 8.7556846, 8.8703776, 2.0045291, 0.94258, 40.52280, 39.65587,
     -0.955587, -9.322255, 0.265096},
};

double roundedTo(double value, int decimals)
{
    return QString::number(value, 'f', decimals).toDouble();
}

// Closes every message box as soon as it shows, keeping what it said, so
// that a load's warnings do not wait for a user.
class MessageBoxCloser : public QObject
{
public:
    MessageBoxCloser()
    {
        connect(&timer, &QTimer::timeout, this, [this] { closeBoxes(); });
        timer.start(50);
    }

    QStringList seen;

private:
    void closeBoxes()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            seen << box->windowTitle() + " | " + box->text();
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        }
    }

    QTimer timer;
};

// The main window's signals to the view and the kernel list, in the order
// they go out; a run of time signals counts once.
class SignalRecorder
{
public:
    explicit SignalRecorder(MainWindow* w)
    {
        QObject::connect(w, &MainWindow::setSC_signal, [this](QString s) { add("setSC " + s); });
        QObject::connect(w, &MainWindow::setInst_signal, [this](QString s) { add("setInst " + s); });
        QObject::connect(w, &MainWindow::setTime_signal, [this](SpiceDouble, SpiceDouble, SpiceDouble) {
            if (order.isEmpty() || order.last() != "setTime")
                add("setTime");
        });
        QObject::connect(w, &MainWindow::setTimeRange_signal,
                         [this](QDateTime, QDateTime, SpiceDouble, SpiceDouble) { add("setTimeRange"); });
        QObject::connect(w, &MainWindow::setKernelList_signal, [this](QStringList l) {
            kernelList = l;
            add("setKernelList");
        });
        QObject::connect(w, &MainWindow::setFrame_signal, [this](QString s) { add("setFrame " + s); });
        QObject::connect(w, &MainWindow::setTarget_signal, [this](QString s) { add("setTarget " + s); });
        QObject::connect(w, &MainWindow::setLoadSCMTLFile_signal, [this](QString s) { add("scMtl " + s); });
        QObject::connect(w, &MainWindow::setLoadSCModelFile_signal, [this](QString s) { add("scModel " + s); });
        QObject::connect(w, &MainWindow::setLoadTargetMTLFile_signal, [this](QString s) { add("targetMtl " + s); });
        QObject::connect(w, &MainWindow::setLoadTargetModelFile_signal,
                         [this](QString s) { add("targetModel " + s); });
    }

    void add(const QString& s) { order << s; }

    QStringList order;
    QStringList kernelList;
};

class MainWindowDataSet : public QtAppSuite
{
protected:
    void SetUp() override
    {
        window = std::make_unique<MainWindow>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        window.reset();
    }

    std::unique_ptr<MainWindow> window;
    MessageBoxCloser closer;
};


TEST_F(MainWindowDataSet, RealDataSetReachesFormViewAndReadouts)
{
    Ui::MainWindow* ui = window->ui;
    drawGLWidget* view = ui->GLwidget;
    SignalRecorder recorder(window.get());

    const QStringList kernels = amicaKernels();
    window->loadDataSet(kernels + QStringList{targetObj, targetMtl, targetDsk});

    EXPECT_TRUE(closer.seen.isEmpty()) << qPrintable(closer.seen.join("\n"));

    // The receivers learn things in the order they depend on.
    const QStringList expectedOrder = {
        "setSC HAYABUSA", "setInst HAYABUSA_AMICA", "setTime", "setTimeRange", "setKernelList",
        "setFrame HAYABUSA_HP", "setTarget ITOKAWA", "setTime", "setInst HAYABUSA_AMICA",
        "targetMtl " + targetMtl, "targetModel " + targetObj};
    EXPECT_EQ(recorder.order, expectedOrder) << qPrintable(recorder.order.join("\n"));
    EXPECT_EQ(recorder.kernelList, kernels);

    // The editors hold the SPK coverage in UTC, whatever the local zone,
    // and the view was put at its start: the spacecraft's data begin at
    // 19:02:35.29 UTC (ET 182502219.476), so the first whole second inside is 19:02:36.
    EXPECT_EQ(ui->startUTCdateTimeEdit->text(), "2005-10-13T19:02:36");
    EXPECT_EQ(ui->endUTCdateTimeEdit->text(), "2005-10-13T19:15:34");
    EXPECT_EQ(ui->startUTCdateTimeEdit->minimumDateTime(), QDateTime(QDate(2005, 10, 13), QTime(19, 2, 36), Qt::UTC));
    EXPECT_EQ(ui->endUTCdateTimeEdit->maximumDateTime(), QDateTime(QDate(2005, 10, 13), QTime(19, 15, 34), Qt::UTC));
    EXPECT_NEAR(view->startET, 182502220.182361, 1e-5);
    EXPECT_NEAR(view->currentET, 182502220.182361, 1e-5);
    EXPECT_NEAR(view->endET, 182502998.182361, 1e-5);
    // So the first frame a user sees has the epoch's state.
    EXPECT_TRUE(view->isPosValid && view->isAttitudeValid);
    EXPECT_EQ(ui->UTCtime->text(), "2005-10-13T19:02:36");
    EXPECT_EQ(ui->TargettoSC->text().section('.', 1).size(), 3);
    EXPECT_FALSE(ui->SCPosZdoubleSpinBox->text().isEmpty());

    EXPECT_EQ(ui->framelabel->text(), "HAYABUSA_HP");
    EXPECT_EQ(ui->targetlabel->text(), "ITOKAWA");
    EXPECT_EQ(ui->InstrumentgroupBox->title(), "Instrument && Target of (HAYABUSA)");
    ASSERT_EQ(ui->InstcomboBox->count(), 1);
    EXPECT_EQ(ui->InstcomboBox->itemText(0), "HAYABUSA_AMICA");
    EXPECT_EQ(ui->IlluminaiongroupBox->title(), "Illuminations (HAYABUSA_AMICA)");

    // The spacecraft's id is its own, not the largest id in its SPK files
    // (Itokawa's 2025143 is larger).
    EXPECT_EQ(window->loadState.scId, -130);
    EXPECT_EQ(window->loadState.targetId, 2025143);
    EXPECT_EQ(window->loadState.targetName, "ITOKAWA");
    EXPECT_EQ(window->getBodyFixed_slot(), "ITOKAWA_FIXED");
    EXPECT_EQ(window->loadState.dskPlateCount, 49152);
    EXPECT_EQ(window->loadState.allLoadedFiles.first(), targetDsk);

    EXPECT_EQ(view->frameName, "HAYABUSA_HP");
    EXPECT_EQ(view->targetName, "ITOKAWA");
    EXPECT_EQ(view->instName, "HAYABUSA_AMICA");
    EXPECT_EQ(view->targetModel.model.polygonNum, 49152);

    // Epochs picked in the start editor, as a user would.
    for (const Epoch& e : epochs) {
        SCOPED_TRACE(e.utc);
        ui->startUTCdateTimeEdit->setDateTime(utcTextToDateTime(e.utc));
        ASSERT_EQ(ui->startUTCdateTimeEdit->text(), e.utc);
        EXPECT_EQ(ui->UTCtime->text(), e.utc);

        EXPECT_DOUBLE_EQ(ui->SCPosXdoubleSpinBox->value(), roundedTo(e.x, 3));
        EXPECT_DOUBLE_EQ(ui->SCPosYdoubleSpinBox->value(), roundedTo(e.y, 3));
        EXPECT_DOUBLE_EQ(ui->SCPosZdoubleSpinBox->value(), roundedTo(e.z, 3));
        EXPECT_NEAR(window->lastX, e.x, 5e-4);
        EXPECT_NEAR(window->lastY, e.y, 5e-4);
        EXPECT_NEAR(window->lastZ, e.z, 5e-4);

        // The boxes show 3 decimals of the attitude rounded to 4.
        EXPECT_DOUBLE_EQ(ui->SCRolldoubleSpinBox->value(), roundedTo(roundedTo(e.roll, 4), 3));
        EXPECT_DOUBLE_EQ(ui->SCPitchdoubleSpinBox->value(), roundedTo(roundedTo(e.pitch, 4), 3));
        EXPECT_DOUBLE_EQ(ui->SCYawdoubleSpinBox->value(), roundedTo(roundedTo(e.yaw, 4), 3));
        EXPECT_NEAR(window->lastRoll, e.roll, 1e-5);
        EXPECT_NEAR(window->lastPitch, e.pitch, 1e-5);
        EXPECT_NEAR(window->lastYaw, e.yaw, 1e-5);

        // The distance is measured from the eye, the position rounded to
        // metres, so its last digit may differ from the unrounded one by one.
        EXPECT_NEAR(ui->TargettoSC->text().toDouble(), e.targetKm, 1e-3 + 1e-9);
        EXPECT_EQ(ui->TargettoSC->text().section('.', 1).size(), 3);
        EXPECT_EQ(ui->EarthtoSC->text(), QString::number(e.earthAu, 'f', 3));

        EXPECT_EQ(ui->phaselabel->text(), QString::number(e.phase, 'f', 2));
        EXPECT_EQ(ui->incidencelabel->text(), QString::number(e.incidence, 'f', 2));
        EXPECT_EQ(ui->emissionlabel->text(), QString::number(e.emission, 'f', 2));
    }

    // Between the two SPK slices nothing can be computed: the epoch moves on
    // and the read-outs say so rather than keep the last epoch's values.
    const QString between = "2005-10-13T19:08:00";
    ui->startUTCdateTimeEdit->setDateTime(utcTextToDateTime(between));
    EXPECT_EQ(ui->UTCtime->text(), between);
    for (QLabel* label : {ui->TargettoSC, ui->EarthtoSC, ui->phaselabel, ui->incidencelabel, ui->emissionlabel})
        EXPECT_EQ(label->text(), "-") << qPrintable(label->objectName());
    ui->startUTCdateTimeEdit->setDateTime(utcTextToDateTime(epochs[0].utc));
    EXPECT_EQ(ui->phaselabel->text(), QString::number(epochs[0].phase, 'f', 2));

    QTest::qWait(300);
    QDir().mkpath(QUILL_ARTIFACT_DIR);
    const QString shot = QString(QUILL_ARTIFACT_DIR) + "/mainwindow-dataset-" +
                         qEnvironmentVariable("TZ", "default").replace('/', '_') + ".png";
    const QImage grabbed = window->screen()->grabWindow(window->winId()).toImage();
    EXPECT_TRUE(grabbed.save(shot)) << qPrintable(shot);
    // The view's part of the window shows Itokawa lit in grey, not a black frame.
    const QRect viewArea(view->mapTo(window.get(), QPoint(0, 0)), view->size());
    int grey = 0;
    for (int y = viewArea.top(); y < viewArea.top() + 400; ++y)
        for (int x = viewArea.left(); x <= viewArea.right(); ++x) {
            const QRgb p = grabbed.pixel(x, y);
            grey += qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) > 60 && qRed(p) < 250;
        }
    EXPECT_GT(grey, 5000);
}

TEST_F(MainWindowDataSet, NothingOfAnotherEpochIsShownOrRecordedWhereTheKernelsGiveNoState)
{
    Ui::MainWindow* ui = window->ui;
    window->loadDataSet(amicaKernels());
    QVector<QVector<double>> spkSent, ckSent;
    QObject::connect(window.get(), &MainWindow::sendSPKData_signal,
                     [&spkSent](double et, double x, double y, double z) { spkSent.append({et, x, y, z}); });
    QObject::connect(window.get(), &MainWindow::sendCKData_signal,
                     [&ckSent](double et, double r, double p, double w) { ckSent.append({et, r, p, w}); });
    const QList<QDoubleSpinBox*> boxes = {ui->SCPosXdoubleSpinBox, ui->SCRolldoubleSpinBox, ui->SCPitchdoubleSpinBox,
                                          ui->SCPosYdoubleSpinBox, ui->SCPosZdoubleSpinBox, ui->SCYawdoubleSpinBox};

    const Epoch& covered = epochs[0];
    SpiceDouble coveredEt = 0;
    utc2et_c(covered.utc, &coveredEt);
    ui->startUTCdateTimeEdit->setDateTime(utcTextToDateTime(covered.utc));
    window->getSPKData_slot();
    window->getCKData_slot();
    ASSERT_EQ(spkSent.size(), 1);
    ASSERT_EQ(ckSent.size(), 1);
    EXPECT_NEAR(spkSent[0][0], coveredEt, 1e-6);
    EXPECT_DOUBLE_EQ(spkSent[0][3], roundedTo(covered.z, 3));
    EXPECT_DOUBLE_EQ(ckSent[0][3], roundedTo(roundedTo(covered.yaw, 4), 3));
    ui->subSCPointPolygonlabel->setText("17");

    // Between the slices: every box empty, the polygon label a dash, the
    // view's own text dashes, and neither "Write Data" nor the automatic
    // record sends the last epoch's numbers with this epoch.
    const QString between = "2005-10-13T19:08:00";
    window->isAutoRecordSPK_slot(1);
    window->isAutoRecordCK_slot(1);
    ui->startUTCdateTimeEdit->setDateTime(utcTextToDateTime(between));
    ASSERT_EQ(ui->UTCtime->text(), between);
    for (QDoubleSpinBox* box : boxes)
        EXPECT_EQ(box->text(), "") << qPrintable(box->objectName());
    EXPECT_EQ(ui->subSCPointPolygonlabel->text(), "-");
    for (const QString& line : ui->GLwidget->readoutTexts())
        EXPECT_TRUE(line.contains(": -[")) << qPrintable(line);
    EXPECT_EQ(spkSent.size(), 1);
    EXPECT_EQ(ckSent.size(), 1);
    EXPECT_TRUE(ui->statusBar->currentMessage().contains("Nothing recorded"))
        << qPrintable(ui->statusBar->currentMessage());
    EXPECT_TRUE(ui->statusBar->currentMessage().contains(between)) << qPrintable(ui->statusBar->currentMessage());

    window->getSPKData_slot();
    window->getCKData_slot();
    EXPECT_EQ(spkSent.size(), 1);
    EXPECT_EQ(ckSent.size(), 1);
    EXPECT_TRUE(ui->statusBar->currentMessage().contains("Nothing written"))
        << qPrintable(ui->statusBar->currentMessage());

    // Back inside: the boxes, the text and both records are this epoch's again.
    const Epoch& later = epochs[1];
    ui->startUTCdateTimeEdit->setDateTime(utcTextToDateTime(later.utc));
    EXPECT_EQ(ui->SCPosZdoubleSpinBox->text(), QString::number(roundedTo(later.z, 3), 'f', 3));
    EXPECT_EQ(ui->GLwidget->readoutTexts().value(2), "Z: " + QString::number(ui->GLwidget->eye[2], 'f', 3) + "[km]");
    ASSERT_EQ(spkSent.size(), 2);
    ASSERT_EQ(ckSent.size(), 2);
    SpiceDouble laterEt = 0;
    utc2et_c(later.utc, &laterEt);
    EXPECT_NEAR(spkSent[1][0], laterEt, 1e-6);
    EXPECT_NEAR(spkSent[1][1], later.x, 5e-4);
    EXPECT_NEAR(ckSent[1][3], later.yaw, 1e-5);
}

TEST_F(MainWindowDataSet, HandSetStateOfAnotherEpochIsNotShownAsThisOnes)
{
    Ui::MainWindow* ui = window->ui;
    window->loadDataSet(amicaKernels());
    QVector<double> spkSent;
    QObject::connect(window.get(), &MainWindow::sendSPKData_signal,
                     [&spkSent](double, double x, double, double) { spkSent.append(x); });

    // Hand editing at a covered epoch: the boxes hold the kernels' state,
    // which "Write Data" may send.
    ui->startUTCdateTimeEdit->setDateTime(utcTextToDateTime(epochs[0].utc));
    ui->changeValuesCheckBox->click();
    ASSERT_EQ(window->isChangeVal, 1);
    window->getSPKData_slot();
    ASSERT_EQ(spkSent.size(), 1);

    // Stepped to an epoch the kernels do not cover, the hand-set state is
    // still the last epoch's: it is not shown as this one's.
    ui->startUTCdateTimeEdit->setDateTime(utcTextToDateTime("2005-10-13T19:08:00"));
    EXPECT_EQ(ui->SCPosXdoubleSpinBox->text(), "");
    window->getSPKData_slot();
    EXPECT_EQ(spkSent.size(), 1);

    // A number typed by the user is the user's: the state counts again.
    ui->SCPosXdoubleSpinBox->setValue(-2.5);
    EXPECT_EQ(ui->GLwidget->inputPos[0], -2.5);
    EXPECT_EQ(ui->SCPosYdoubleSpinBox->text(), "0.000");
    EXPECT_TRUE(ui->GLwidget->isShownStateComputed());
    window->getSPKData_slot();
    ASSERT_EQ(spkSent.size(), 2);
    EXPECT_EQ(spkSent[1], -2.5);
}

TEST_F(MainWindowDataSet, BrokenPartsOfABatchAreReportedAndTheRestLoads)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&dir](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    const QString garbage = write("garbage.bsp", "this is no kernel at all\n");
    const QString missing = dir.filePath("missing_slice.bc");
    const QString unopenableList = dir.filePath("no_such_list.txt");
    // A tiny mesh with no material file of its base name, and one whose name
    // holds both the spacecraft's and the target's.
    const QByteArray triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const QString lonelyObj = write("itokawa_alone.obj", triangle);
    const QString bothNamesObj = write("hayabusa_itokawa.obj", triangle);

    // A kernel list naming every kernel, a path that is not there, and the
    // target's material file.
    const QStringList kernels = amicaKernels();
    QByteArray list;
    for (const QString& k : kernels.mid(0, 5))
        list += k.toLocal8Bit() + "\n";
    list += missing.toLocal8Bit() + "\n";
    for (const QString& k : kernels.mid(5))
        list += k.toLocal8Bit() + "\n";
    list += targetMtl.toLocal8Bit() + "\n";
    const QString listFile = write("kernels.txt", list);

    SignalRecorder recorder(window.get());
    window->loadDataSet({garbage, unopenableList, listFile, lonelyObj, bothNamesObj, targetObj, lonelyObj});

    // Two warnings: the list that cannot be opened, and the files SPICE did not take.
    ASSERT_EQ(closer.seen.size(), 2) << qPrintable(closer.seen.join("\n"));
    EXPECT_TRUE(closer.seen.at(0).contains(unopenableList)) << qPrintable(closer.seen.at(0));
    EXPECT_TRUE(closer.seen.at(1).contains(garbage)) << qPrintable(closer.seen.at(1));
    EXPECT_TRUE(closer.seen.at(1).contains(missing)) << qPrintable(closer.seen.at(1));
    EXPECT_FALSE(closer.seen.at(1).contains(".obj")) << qPrintable(closer.seen.at(1));

    // The good kernels loaded and were listed; the model chosen twice is not a kernel.
    EXPECT_EQ(recorder.kernelList, kernels);
    EXPECT_EQ(window->ui->startUTCdateTimeEdit->text(), "2005-10-13T19:02:36");
    EXPECT_EQ(window->ui->targetlabel->text(), "ITOKAWA");
    EXPECT_EQ(window->loadState.scId, -130);

    // The file named for both bodies goes to the spacecraft only; the target
    // never gets an empty path; the lonely OBJ does not keep the real pair
    // from being read.
    EXPECT_TRUE(recorder.order.contains("scModel " + bothNamesObj)) << qPrintable(recorder.order.join("\n"));
    EXPECT_FALSE(recorder.order.contains("targetModel ")) << qPrintable(recorder.order.join("\n"));
    EXPECT_TRUE(recorder.order.contains("targetModel " + lonelyObj));
    EXPECT_EQ(recorder.order.filter("targetModel " + lonelyObj).size(), 1);
    EXPECT_EQ(window->ui->GLwidget->targetModel.model.polygonNum, 49152);

    // The load leaves a working window: an epoch inside the coverage gives read-outs.
    window->ui->startUTCdateTimeEdit->setDateTime(QDateTime(QDate(2005, 10, 13), QTime(19, 3, 0), Qt::UTC));
    EXPECT_EQ(window->ui->UTCtime->text(), "2005-10-13T19:03:00");
    EXPECT_EQ(window->ui->phaselabel->text(), QString::number(epochs[0].phase, 'f', 2));
}

TEST_F(MainWindowDataSet, PositionBoxesHoldSolarSystemDistances)
{
    // A spacecraft far from its target (cruise, or a target without its own
    // ephemeris) must show its real position, not the box's limit.
    Ui::MainWindow* ui = window->ui;
    const double far[3] = {-149597870.691, 2.5e9, -7.25e8};
    window->setWindowPosAndAtt_slot(far[0], far[1], far[2], 10, 20, 30);
    EXPECT_DOUBLE_EQ(ui->SCPosXdoubleSpinBox->value(), far[0]);
    EXPECT_DOUBLE_EQ(ui->SCPosYdoubleSpinBox->value(), far[1]);
    EXPECT_DOUBLE_EQ(ui->SCPosZdoubleSpinBox->value(), far[2]);
    for (QDoubleSpinBox* box : {ui->SCPosXdoubleSpinBox, ui->SCPosYdoubleSpinBox, ui->SCPosZdoubleSpinBox})
        EXPECT_EQ(box->decimals(), 3);
}

TEST_F(MainWindowDataSet, ReadActionAsksForFilesAndLoadsWhatIsChosen)
{
    // The read action's dialog, answered as a user would: first cancelled,
    // then with a single DSK file chosen.
    struct Asked
    {
        QString title;
        QStringList filters;
        QString directory;
    };
    QVector<Asked> asked;
    QString answer;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        asked.append({dialog->windowTitle(), dialog->nameFilters(), dialog->directory().absolutePath()});
        // A dialog that keeps refusing the answer fails the test instead of hanging it.
        if (answer.isEmpty() || asked.size() > 3) {
            dialog->reject();
            return;
        }
        // Typed into the file name field: the dialog's listing of the folder
        // may not have arrived yet, and the field may have the focus.
        auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(nameField, nullptr);
        nameField->setText(answer);
        static_cast<QDialog*>(dialog)->accept();
    });
    answerer.start(50);

    SignalRecorder recorder(window.get());
    window->ui->action_Read_Kernels->trigger();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, "Open Kernels or Kernel List Files");
    EXPECT_EQ(asked[0].filters,
              QStringList{"Spice Kernel Files(*.bds *.bc *.bsp *.tpc *.bpm *.ti *.TF *.tsc *.tls *.tpc *.txt *.obj *.mtl)"});
    EXPECT_EQ(asked[0].directory, QDir::homePath());
    // Choosing nothing changes nothing.
    EXPECT_TRUE(recorder.order.isEmpty()) << qPrintable(recorder.order.join("\n"));
    EXPECT_TRUE(window->loadState.allLoadedFiles.isEmpty());

    answer = targetDsk;
    window->ui->action_Read_Kernels->trigger();
    ASSERT_EQ(asked.size(), 2);
    // A DSK alone is opened and listed for the database but is no kernel;
    // the end of the load goes out all the same, with no target known yet.
    ASSERT_EQ(window->loadState.allLoadedFiles.size(), 1);
    EXPECT_EQ(QFileInfo(window->loadState.allLoadedFiles[0]).canonicalFilePath(),
              QFileInfo(targetDsk).canonicalFilePath());
    EXPECT_EQ(window->loadState.dskPlateCount, 49152);
    EXPECT_EQ(recorder.order, (QStringList{"setFrame HAYABUSA_HP", "setTarget ", "setTime"}))
        << qPrintable(recorder.order.join("\n"));
}

} // namespace
