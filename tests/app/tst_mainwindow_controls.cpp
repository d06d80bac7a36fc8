// The main window's controls as a user works them: the play button and the
// end of an animation, the step buttons, hand edits of the spacecraft state,
// the pointing and view modes, the FOV-length slider, the instrument window's
// footprint boxes and quitting with a secondary window still shown. What
// each control does is checked where it lands: on the observation view.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "drawglwidget.h"
#include "datasetloader.h"
#include "instrumentonscmainwindow.h"

#include "../support/hayabusadata.h"
#include "../support/shownmainwindow.h"

#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

QString dataFile(const char* relative) { return QString::fromStdString(hayabusa::dataPath(relative)); }

// Both cameras' instrument kernels with the AMICA image's slices.
QStringList cameraKernels()
{
    using namespace hayabusa;
    QStringList files;
    for (const char* k : join({baseKernels(), {amicaIk, amicaAddendum, nirsIk, nirsAddendum}, amicaSlices()}))
        files << dataFile(k);
    return files;
}

// The footprint switch of an instrument of the view's current spacecraft; -1
// when the instrument is not registered there.
int footprintSwitch(drawGLWidget* view, const QString& instrument)
{
    for (int i = view->spacecrafts.size() - 1; i >= 0; --i) {
        if (view->spacecrafts.at(i).scName != view->scName)
            continue;
        for (const instParam& inst : view->spacecrafts.at(i).instruments)
            if (inst.getInstName() == instrument)
                return inst.getIsDrawFootprint();
    }
    return -1;
}

} // namespace

class TestMainWindowControls : public QObject, private ShownMainWindow
{
    Q_OBJECT

private slots:
    void initTestCase() { ignoreToolkitErrors(); }

    void init() { QVERIFY(open()); }
    void cleanup() { close(); }

    void playButtonTogglesTheAnimation_data();
    void playButtonTogglesTheAnimation();
    void animationEndsOnTheEndEpoch_data();
    void animationEndsOnTheEndEpoch();
    void stepButtonsMoveByWholeSeconds_data();
    void stepButtonsMoveByWholeSeconds();
    void handEditsReachTheViewOnlyWhenStill_data();
    void handEditsReachTheViewOnlyWhenStill();
    void rollAndPitchStayReadOnlyUnderTargetPointing_data();
    void rollAndPitchStayReadOnlyUnderTargetPointing();
    void viewModeButtonsAndOverlaySwitch_data();
    void viewModeButtonsAndOverlaySwitch();
    void fovLengthSliderSendsTenths_data();
    void fovLengthSliderSendsTenths();
    void instrumentRowsSwitchTheViewsFootprints_data();
    void instrumentRowsSwitchTheViewsFootprints();
    void quitLeavesShownSecondaryWindowsRunning_data();
    void quitLeavesShownSecondaryWindowsRunning();
};

void TestMainWindowControls::playButtonTogglesTheAnimation_data()
{
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("waitForTheEnd");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("animating");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("scanStops");

    // Before any data set the frame label shows the form's "Frame Name", the
    // instrument combo is empty and no target is known; every click sends
    // the three of them again before starting or stopping.
    const QStringList resend = {"frame Frame Name", "instrument ", "target "};
    QTest::newRow("start") << 1 << false << "||" << 1 << resend + QStringList{"start"} << 0;
    QTest::newRow("start and stop") << 2 << false << ">" << 0
                                    << resend + QStringList{"start"} + resend + QStringList{"stop"} << 0;
    // The view starts at its end epoch (no time range yet), so its first
    // tick ends the animation, and the button shows ">" again by itself.
    QTest::newRow("start, the view reaches its end") << 1 << true << ">" << 0 << resend + QStringList{"start"} << 1;
}

void TestMainWindowControls::playButtonTogglesTheAnimation()
{
    QFETCH(int, clicks);
    QFETCH(bool, waitForTheEnd);
    QFETCH(QString, shown);
    QFETCH(int, animating);
    QFETCH(QStringList, sent);
    QFETCH(int, scanStops);

    QStringList got;
    int stops = 0;
    connect(window.get(), &MainWindow::setFrame_signal, this, [&](QString s) { got << "frame " + s; });
    connect(window.get(), &MainWindow::setInst_signal, this, [&](QString s) { got << "instrument " + s; });
    connect(window.get(), &MainWindow::setTarget_signal, this, [&](QString s) { got << "target " + s; });
    connect(window.get(), &MainWindow::animationStart, this, [&] { got << "start"; });
    connect(window.get(), &MainWindow::animationStop, this, [&] { got << "stop"; });
    connect(window.get(), &MainWindow::scanStop_signal, this, [&] { ++stops; });

    for (int i = 0; i < clicks; ++i)
        ui->PlayAnimButton->click();
    if (waitForTheEnd)
        QTRY_COMPARE_WITH_TIMEOUT(ui->PlayAnimButton->text(), shown, 5000);

    QCOMPARE(ui->PlayAnimButton->text(), shown);
    QCOMPARE(window->isAnimating, animating);
    QCOMPARE(int(view->isAnimating), animating);
    QCOMPARE(view->animTimer->isActive(), animating == 1);
    QCOMPARE(got, sent);
    QCOMPARE(stops, scanStops);
}

void TestMainWindowControls::animationEndsOnTheEndEpoch_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("frames");

    // Five steps of 60 s from 19:03:00, summed, end some 3e-8 s before the
    // epoch of 19:08:00 (checked below), which once took a sixth step.
    QTest::newRow("a step that divides the span")
        << "2005-10-13T19:03:00" << "2005-10-13T19:08:00" << 60
        << QStringList{"2005-10-13T19:04:00", "2005-10-13T19:05:00", "2005-10-13T19:06:00", "2005-10-13T19:07:00",
                       "2005-10-13T19:08:00"};
    // The last step goes only up to the end.
    QTest::newRow("a step that does not divide the span")
        << "2005-10-13T19:03:00" << "2005-10-13T19:05:30" << 60
        << QStringList{"2005-10-13T19:04:00", "2005-10-13T19:05:00", "2005-10-13T19:05:30"};
}

void TestMainWindowControls::animationEndsOnTheEndEpoch()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, step);
    QFETCH(QStringList, frames);

    window->loadDataSet(cameraKernels());
    const auto etOf = [](const QString& utc) {
        SpiceDouble et = 0;
        utc2et_c(utc.toLatin1().constData(), &et);
        return et;
    };
    if (QTest::currentDataTag() == QByteArray("a step that divides the span")) {
        // The case is one where the summed steps fall short of the end.
        SpiceDouble summed = etOf(start);
        for (int i = 0; i < frames.size(); ++i)
            summed += step;
        QVERIFY(summed < etOf(end));
    }

    ui->timeStepspinBox->setValue(step);
    ui->endUTCdateTimeEdit->setDateTime(utcTextToDateTime(end));
    ui->startUTCdateTimeEdit->setDateTime(utcTextToDateTime(start));
    QCOMPARE(view->currentET, etOf(start));
    QCOMPARE(view->endET, etOf(end));

    QStringList shown;
    connect(view, &drawGLWidget::setWindowTime_signal, this, [&](SpiceDouble et) {
        SpiceChar text[40];
        et2utc_c(et, "ISOC", 3, sizeof text, text);
        shown << QString::fromLatin1(text);
    });
    shown.clear();
    ui->PlayAnimButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui->PlayAnimButton->text(), QString(">"), 20000);

    // Each frame once, in order, the last on the end epoch itself.
    shown.removeDuplicates();
    QStringList expected;
    for (const QString& f : frames)
        expected << f + ".000";
    QCOMPARE(shown.mid(shown.indexOf(expected.first())), expected);
    QCOMPARE(view->currentET, etOf(end));
    QCOMPARE(ui->UTCtime->text(), end);
}

void TestMainWindowControls::stepButtonsMoveByWholeSeconds_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("forward");
    QTest::addColumn<int>("backward");

    // Truncated toward zero: 90.7 s goes 90 s forward and 90 s (not 91) back.
    QTest::newRow("90.7 s") << "90.7" << 90 << -90;
    QTest::newRow("0.5 s moves nothing") << "0.5" << 0 << 0;
    QTest::newRow("60 s") << "60" << 60 << -60;
}

void TestMainWindowControls::stepButtonsMoveByWholeSeconds()
{
    QFETCH(QString, step);
    QFETCH(int, forward);
    QFETCH(int, backward);

    QList<int> sent;
    connect(window.get(), &MainWindow::stepChanged_signal, this, [&](GLint s) { sent << s; });
    QVERIFY(QMetaObject::invokeMethod(window.get(), "on_timeStepspinBox_valueChanged", Q_ARG(QString, step)));
    // The view holds the step as given; only the buttons cut it to whole seconds.
    QCOMPARE(view->timeStep, step.toDouble());

    const double start = view->currentET;
    ui->stepGoButton->click();
    QCOMPARE(view->currentET, start + forward);
    ui->stepBackButton->click();
    QCOMPARE(view->currentET, start + forward + backward);
    QCOMPARE(sent, (QList<int>{forward, backward}));
}

void TestMainWindowControls::handEditsReachTheViewOnlyWhenStill_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<bool>("handEditing");
    QTest::addColumn<bool>("animating");
    QTest::addColumn<bool>("sent");

    // Boxes in the order x, y, z, roll, pitch, yaw.
    QTest::newRow("x, hand editing, still") << 0 << true << false << true;
    QTest::newRow("yaw, hand editing, still") << 5 << true << false << true;
    QTest::newRow("yaw, hand editing, animating") << 5 << true << true << false;
    QTest::newRow("roll, no hand editing") << 3 << false << false << false;
}

void TestMainWindowControls::handEditsReachTheViewOnlyWhenStill()
{
    QFETCH(int, box);
    QFETCH(bool, handEditing);
    QFETCH(bool, animating);
    QFETCH(bool, sent);

    QDoubleSpinBox* boxes[] = {ui->SCPosXdoubleSpinBox,  ui->SCPosYdoubleSpinBox,   ui->SCPosZdoubleSpinBox,
                               ui->SCRolldoubleSpinBox, ui->SCPitchdoubleSpinBox, ui->SCYawdoubleSpinBox};
    QList<QVector<double>> got;
    connect(window.get(), &MainWindow::setInputPosAndAtt_signal, this,
            [&](SpiceDouble x, SpiceDouble y, SpiceDouble z, SpiceDouble r, SpiceDouble p, SpiceDouble w) {
                got << QVector<double>{x, y, z, r, p, w};
            });

    if (handEditing)
        ui->changeValuesCheckBox->click();
    if (animating)
        ui->PlayAnimButton->click();
    boxes[box]->setValue(12.5);

    if (!sent) {
        QCOMPARE(got.size(), 0);
        QCOMPARE(view->inputYaw, 0.0);
        QCOMPARE(view->inputPos[0], 0.0);
        return;
    }
    // All six boxes go out, the edited one with its new value.
    QVector<double> expected(6, 0.0);
    expected[box] = 12.5;
    QCOMPARE(got, QList<QVector<double>>{expected});
    const double reached[] = {view->inputPos[0], view->inputPos[1], view->inputPos[2],
                              view->inputRoll,   view->inputPitch,  view->inputYaw};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(reached[i], expected[i]);
}

void TestMainWindowControls::rollAndPitchStayReadOnlyUnderTargetPointing_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("readOnly");

    // Actions: "box" clicks "Change S/C state", a mode text chooses that mode.
    // readOnly: x, y, z, roll, pitch, yaw; R read-only, W writable.
    const QString target = "Target Pointing";
    const QString kernels = "Get Data from SPICE Kernels";
    QTest::newRow("target pointing") << QStringList{target} << "RRRRRR";
    QTest::newRow("hand editing, then target pointing") << QStringList{"box", target} << "WWWRRW";
    QTest::newRow("target pointing, then hand editing") << QStringList{target, "box"} << "WWWRRW";
    QTest::newRow("hand editing off again") << QStringList{target, "box", "box"} << "RRRRRR";
    QTest::newRow("back to the kernels, box not clicked") << QStringList{target, "box", kernels} << "WWWRRW";
    QTest::newRow("back to the kernels, box clicked off and on")
        << QStringList{target, "box", kernels, "box", "box"} << "WWWWWW";
}

void TestMainWindowControls::rollAndPitchStayReadOnlyUnderTargetPointing()
{
    QFETCH(QStringList, actions);
    QFETCH(QString, readOnly);

    QString lastMode = "Get Data from SPICE Kernels";
    for (const QString& action : actions) {
        if (action == "box") {
            ui->changeValuesCheckBox->click();
        } else {
            ui->QUILLNOVAModecomboBox->setCurrentText(action);
            QCOMPARE(ui->QUILLNOVAModecomboBox->currentText(), action);
            lastMode = action;
        }
    }
    const QDoubleSpinBox* boxes[] = {ui->SCPosXdoubleSpinBox,  ui->SCPosYdoubleSpinBox,
                                     ui->SCPosZdoubleSpinBox,  ui->SCRolldoubleSpinBox,
                                     ui->SCPitchdoubleSpinBox, ui->SCYawdoubleSpinBox};
    QString got;
    for (const QDoubleSpinBox* b : boxes)
        got += b->isReadOnly() ? 'R' : 'W';
    QCOMPARE(got, readOnly);
    QCOMPARE(view->pointingMode, lastMode);
    QCOMPARE(int(view->isChangeVal), actions.count("box") % 2);
}

void TestMainWindowControls::viewModeButtonsAndOverlaySwitch_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("viewMode");
    QTest::addColumn<bool>("cameraChecked");
    QTest::addColumn<bool>("positionChecked");
    QTest::addColumn<bool>("overlayEnabled");
    QTest::addColumn<QList<int>>("overlaySent");

    QTest::newRow("camera view at start") << QStringList{} << "fovMode" << true << false << true << QList<int>{1};
    QTest::newRow("outside view") << QStringList{"position"} << "geometryMode" << false << true << false
                                  << QList<int>{};
    QTest::newRow("outside view, then camera view")
        << QStringList{"position", "camera"} << "fovMode" << true << false << true << QList<int>{1};
}

void TestMainWindowControls::viewModeButtonsAndOverlaySwitch()
{
    QFETCH(QStringList, buttons);
    QFETCH(QString, viewMode);
    QFETCH(bool, cameraChecked);
    QFETCH(bool, positionChecked);
    QFETCH(bool, overlayEnabled);
    QFETCH(QList<int>, overlaySent);

    QList<int> sent;
    connect(window.get(), &MainWindow::drawOverlay_signal, this, [&](GLboolean on) { sent << on; });
    for (const QString& b : buttons)
        (b == "position" ? ui->positionButton : ui->cameraButton)->click();

    QCOMPARE(view->viewMode, viewMode);
    QCOMPARE(ui->cameraButton->isChecked(), cameraChecked);
    QCOMPARE(ui->positionButton->isChecked(), positionChecked);
    QCOMPARE(ui->actionOverlay_Image->isEnabled(), overlayEnabled);

    // The overlay switch, from off: laid over the camera view only.
    ui->actionOverlay_Image->trigger();
    QCOMPARE(sent, overlaySent);
    QCOMPARE(int(view->isDrawOverlay), overlaySent.isEmpty() ? 0 : 1);
}

void TestMainWindowControls::fovLengthSliderSendsTenths_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<float>("length");

    QTest::newRow("37") << 37 << 3.7f;
    QTest::newRow("5") << 5 << 0.5f;
    QTest::newRow("99, the end of the slider") << 99 << 9.9f;
}

void TestMainWindowControls::fovLengthSliderSendsTenths()
{
    QFETCH(int, position);
    QFETCH(float, length);

    QList<float> sent;
    connect(window.get(), &MainWindow::setFOVLength_signal, this, [&](GLfloat l) { sent << l; });
    // Dragged by hand: only a drag moves the length.
    QSlider* slider = ui->FOVLengthHorizontalSlider;
    slider->setSliderDown(true);
    slider->setSliderPosition(position);
    slider->setSliderDown(false);

    QCOMPARE(sent, QList<float>{length});
    QCOMPARE(view->fovLength, length);
}

void TestMainWindowControls::instrumentRowsSwitchTheViewsFootprints_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("amica");
    QTest::addColumn<int>("nirs");

    QTest::newRow("AMICA's box cleared") << 0 << 0 << 1;
    QTest::newRow("NIRS's box cleared") << 1 << 1 << 0;
}

void TestMainWindowControls::instrumentRowsSwitchTheViewsFootprints()
{
    QFETCH(int, row);
    QFETCH(int, amica);
    QFETCH(int, nirs);

    window->loadDataSet(cameraKernels());
    // The load registers AMICA, the one camera the instrument combo offers;
    // NIRS is registered as the combo's instrument signal would.
    QCOMPARE(ui->InstcomboBox->currentText(), QString("HAYABUSA_AMICA"));
    emit window->setInst_signal("HAYABUSA_NIRS");
    ui->actionInstrument_Parameters->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(window->instrumentWindow));

    auto* table = window->instrumentWindow->findChild<QTableWidget*>("instmentTableWidget");
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), QString("HAYABUSA_AMICA"));
    QCOMPARE(table->item(1, 0)->text(), QString("HAYABUSA_NIRS"));
    QCOMPARE(footprintSwitch(view, "HAYABUSA_AMICA"), 1);
    QCOMPARE(footprintSwitch(view, "HAYABUSA_NIRS"), 1);

    auto* box = qobject_cast<QCheckBox*>(table->cellWidget(row, 5));
    QVERIFY(box);
    // A box without a label takes clicks on its indicator only.
    QStyleOptionButton option;
    option.initFrom(box);
    const QPoint indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
    QVERIFY(!box->isChecked());
    QCOMPARE(footprintSwitch(view, "HAYABUSA_AMICA"), amica);
    QCOMPARE(footprintSwitch(view, "HAYABUSA_NIRS"), nirs);

    QTest::mouseClick(box, Qt::LeftButton, {}, indicator);
    QVERIFY(box->isChecked());
    QCOMPARE(footprintSwitch(view, "HAYABUSA_AMICA"), 1);
    QCOMPARE(footprintSwitch(view, "HAYABUSA_NIRS"), 1);
}

void TestMainWindowControls::quitLeavesShownSecondaryWindowsRunning_data()
{
    QTest::addColumn<bool>("instrumentWindowShown");

    QTest::newRow("instrument window shown") << true;
    QTest::newRow("no other window shown") << false;
}

void TestMainWindowControls::quitLeavesShownSecondaryWindowsRunning()
{
    QFETCH(bool, instrumentWindowShown);

    if (instrumentWindowShown) {
        ui->actionInstrument_Parameters->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(window->instrumentWindow));
    }

    // Quit at once; a while later look at what still runs and close the
    // instrument window; a watchdog ends a loop that nothing ends.
    bool probed = false, mainShownAtProbe = true, instrumentShownAtProbe = false, timedOut = false;
    QTimer quit, probe, watchdog;
    for (QTimer* t : {&quit, &probe, &watchdog})
        t->setSingleShot(true);
    connect(&quit, &QTimer::timeout, this, [&] { ui->action_Quit->trigger(); });
    connect(&probe, &QTimer::timeout, this, [&] {
        probed = true;
        mainShownAtProbe = window->isVisible();
        instrumentShownAtProbe = window->instrumentWindow->isVisible();
        window->instrumentWindow->close();
    });
    connect(&watchdog, &QTimer::timeout, this, [&] {
        timedOut = true;
        QApplication::quit();
    });
    quit.start(0);
    probe.start(500);
    watchdog.start(10000);
    QApplication::exec();

    QVERIFY(!timedOut);
    QVERIFY(!window->isVisible());
    // The event loop outlives "Quit" exactly while the instrument window is shown.
    QCOMPARE(probed, instrumentWindowShown);
    if (instrumentWindowShown) {
        QVERIFY(!mainShownAtProbe);
        QVERIFY(instrumentShownAtProbe);
    }
}

QTEST_MAIN(TestMainWindowControls)
#include "tst_mainwindow_controls.moc"
