// The main window's controls of time, pointing mode, spacecraft state,
// animation and drawing, and the read-outs of the observation view.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "drawglwidget.h"
#include "spiceerrorprobe.h"
#include "statusnote.h"

#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QMessageBox>

#include <cstdio>

namespace {

// The value as written with that many fixed decimals and read back.
double rounded(double value, int decimals)
{
    return QString::number(value, 'f', decimals).toDouble();
}

// The epoch an editor stands for: its value, always within the editor's
// range, never a text still being typed or one outside the coverage.
QString editorUtc(const QDateTimeEdit* editor)
{
    return editor->dateTime().toUTC().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
}

} // namespace

void MainWindow::readEpochControls()
{
    startUTC = editorUtc(ui->startUTCdateTimeEdit);
    endUTC = editorUtc(ui->endUTCdateTimeEdit);
    timeStep = ui->timeStepspinBox->text().trimmed().toDouble();
    // A text the toolkit cannot convert (no leapseconds kernel yet) leaves the stored epoch.
    startET = utcTextToEt(startUTC, startET);
    endET = utcTextToEt(endUTC, endET);
}

// The test is on the stored startET, not on the argument. For example, with startET -3600 the
// receivers get (0, end, step) and then (start, end, step); with startET of 0 or more they get
// only the second.
void MainWindow::sendTimes(SpiceDouble start)
{
    // The view keeps no epoch before J2000: it is first put at epoch 0.
    if (startET < 0)
        emit setTime_signal(0, endET, timeStep);
    emit setTime_signal(start, endET, timeStep);
}

void MainWindow::on_startUTCdateTimeEdit_dateTimeChanged()
{
    readEpochControls();
    sendTimes(startET);
}

// End handler: the end is checked against the start only after both are read, so a start edited
// earlier is taken into account.
void MainWindow::on_endUTCdateTimeEdit_dateTimeChanged()
{
    readEpochControls();
    // An end that is not after the start collapses to it, in both text and epoch; for example,
    // start 1000 and end 900 send end 1000. The editor keeps showing what was typed. An equal end
    // passes through this branch unchanged.
    if (!(endET > startET)) {
        std::fputs("low\n", stdout);
        std::fflush(stdout);
        endUTC = startUTC;
        endET = startET;
    }
    sendTimes(startET);
}

void MainWindow::on_timeStepspinBox_valueChanged(QString text)
{
    // An empty step text counts as 60 seconds; the start editor's epoch goes out without being
    // stored in startET.
    timeStep = text.isEmpty() ? 60 : text.toDouble();
    // The start is read afresh but not stored; when the text cannot be
    // converted the stored start stands in.
    sendTimes(utcTextToEt(editorUtc(ui->startUTCdateTimeEdit), startET));
}

void MainWindow::on_InstcomboBox_currentIndexChanged(QString name)
{
    ui->IlluminaiongroupBox->setTitle("Illuminations (" + name + ")");
    emit setInst_signal(name);
}

// Switching to a mode other than target pointing does not make roll and pitch writable again here;
// the next click of the hand-edit check box sets all six boxes afresh.
void MainWindow::on_QUILLNOVAModecomboBox_currentIndexChanged(QString mode)
{
    pointingMode = mode;
    emit setMode_signal(mode);
    ui->changeValuesCheckBox->setEnabled(true);
    ui->GLwidget->setFocus();
    if (mode == "Target Pointing") {
        ui->SCRolldoubleSpinBox->setReadOnly(true);
        ui->SCPitchdoubleSpinBox->setReadOnly(true);
    }
}

// The camera and position buttons uncheck each other. The overlay action is enabled only in the
// camera view, which on_actionOverlay_Image_triggered checks before it sends anything.
void MainWindow::on_cameraButton_clicked()
{
    ui->actionOverlay_Image->setEnabled(true);
    emit viewMode_signal("fovMode");
    ui->positionButton->setChecked(false);
}

void MainWindow::on_positionButton_clicked()
{
    ui->actionOverlay_Image->setEnabled(false);
    emit viewMode_signal("geometryMode");
    ui->cameraButton->setChecked(false);
}

// isChangeVal mirrors the check box and gates every spin-box handler; unchecking makes all six
// boxes read-only again.
void MainWindow::on_changeValuesCheckBox_clicked()
{
    const bool checked = ui->changeValuesCheckBox->isChecked();
    isChangeVal = checked ? 1 : 0;
    ui->SCPosXdoubleSpinBox->setReadOnly(!checked);
    ui->SCPosYdoubleSpinBox->setReadOnly(!checked);
    ui->SCPosZdoubleSpinBox->setReadOnly(!checked);
    ui->SCRolldoubleSpinBox->setReadOnly(!checked);
    ui->SCPitchdoubleSpinBox->setReadOnly(!checked);
    ui->SCYawdoubleSpinBox->setReadOnly(!checked);
    // Target pointing fixes roll and pitch.
    if (pointingMode == "Target Pointing") {
        ui->SCRolldoubleSpinBox->setReadOnly(true);
        ui->SCPitchdoubleSpinBox->setReadOnly(true);
    }
    emit setIsChangeVal_signal(checked);
}

// Both halves are marked shown, because whatever the six boxes now hold is the state the view is
// given.
void MainWindow::sendHandSetState()
{
    // Typed into emptied boxes, the state is the user's: the other boxes show what they hold.
    isPositionShown = true;
    isAttitudeShown = true;
    // A box emptied by blankStateBoxes still holds 0; writing that same value back does not change
    // it, so no valueChanged handler runs again.
    for (QDoubleSpinBox* box : stateBoxes()) {
        if (box->text().isEmpty())
            box->setValue(box->value());
    }
    // All six values are sent, including the rounded ones that came from earlier read-outs.
    emit setInputPosAndAtt_signal(ui->SCPosXdoubleSpinBox->value(), ui->SCPosYdoubleSpinBox->value(),
                                  ui->SCPosZdoubleSpinBox->value(), ui->SCRolldoubleSpinBox->value(),
                                  ui->SCPitchdoubleSpinBox->value(), ui->SCYawdoubleSpinBox->value());
}

// A box set by a read-out runs its handler too; it sends nothing then, since
// the view pushes its state only while animating or while hand editing is off.
// The comparison is exact on purpose: a rounded box differs from the view's value.
void MainWindow::on_SCPosXdoubleSpinBox_valueChanged()
{
    // For example, the view reports x = 1234.56789 and the box shows 1234.568; that differs from
    // lastX, so only the edit and animation flags keep this read-out from being sent back.
    if (ui->SCPosXdoubleSpinBox->value() != lastX && isChangeVal == 1 && isAnimating == 0)
        sendHandSetState();
}

void MainWindow::on_SCPosYdoubleSpinBox_valueChanged()
{
    if (ui->SCPosYdoubleSpinBox->value() != lastY && isChangeVal == 1 && isAnimating == 0)
        sendHandSetState();
}

void MainWindow::on_SCPosZdoubleSpinBox_valueChanged()
{
    if (ui->SCPosZdoubleSpinBox->value() != lastZ && isChangeVal == 1 && isAnimating == 0)
        sendHandSetState();
}

void MainWindow::on_SCRolldoubleSpinBox_valueChanged()
{
    if (ui->SCRolldoubleSpinBox->value() != lastRoll && isChangeVal == 1 && isAnimating == 0)
        sendHandSetState();
}

void MainWindow::on_SCPitchdoubleSpinBox_valueChanged()
{
    if (ui->SCPitchdoubleSpinBox->value() != lastPitch && isChangeVal == 1 && isAnimating == 0)
        sendHandSetState();
}

void MainWindow::on_SCYawdoubleSpinBox_valueChanged()
{
    if (ui->SCYawdoubleSpinBox->value() != lastYaw && isChangeVal == 1 && isAnimating == 0)
        sendHandSetState();
}

// Frame, instrument and target reach the view before startAnimation_signal, so the animation
// starts from the form's current settings.
void MainWindow::on_PlayAnimButton_clicked()
{
    emit setFrame_signal(ui->framelabel->text());
    emit setInst_signal(ui->InstcomboBox->currentText());
    emit setTarget_signal(loadState.targetName);
    emit startAnimation_signal();
}

// The button text is the play state: ">" starts the animation and shows "||", and any other text
// stops it. isAnimating follows, which mutes the spin-box handlers while playing.
void MainWindow::startAnimation_slot()
{
    if (ui->PlayAnimButton->text() == ">") {
        ui->PlayAnimButton->setText("||");
        emit animationStart();
        isAnimating = 1;
    } else {
        ui->PlayAnimButton->setText(">");
        emit animationStop();
        isAnimating = 0;
    }
}

// The button is reset to ">" so that the next click of Play starts the animation again instead of
// stopping it.
void MainWindow::finishedAnim_slot()
{
    ui->PlayAnimButton->setText(">");
    isAnimating = 0;
    emit scanStop_signal();
}

void MainWindow::on_stepGoButton_clicked()
{
    // The cast truncates toward zero: a step of 90.7 moves 90 seconds, and a step below 1 moves
    // nothing.
    emit stepChanged_signal(static_cast<GLint>(timeStep));
}

void MainWindow::on_stepBackButton_clicked()
{
    emit stepChanged_signal(-static_cast<GLint>(timeStep));
}

void MainWindow::on_drawFootprintpushButton_clicked()
{
    emit drawFootprintsOnTarget_signal();
}

void MainWindow::on_actionInit_Footprints_triggered()
{
    QMessageBox box;
    box.setText(tr("Initial footprints Information?"));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    if (box.exec() == QMessageBox::Ok)
        emit initializeFootprintsInfo_signal();
}

void MainWindow::on_actionEarth_Vector_triggered()
{
    emit drawEarthVec_signal(ui->actionEarth_Vector->isChecked());
}

void MainWindow::on_actionSun_Vector_triggered()
{
    emit drawSunVec_signal(ui->actionSun_Vector->isChecked());
}

void MainWindow::on_actionDraw_Center_triggered()
{
    emit drawCenterOfFOV_signal(ui->actionDraw_Center->isChecked());
}

void MainWindow::on_actionOverlay_Image_triggered()
{
    // The overlay belongs to the camera view only.
    if (ui->actionOverlay_Image->isEnabled())
        emit drawOverlay_signal(ui->actionOverlay_Image->isChecked());
}

void MainWindow::on_actionSelf_Shadow_triggered()
{
    emit isDrawShadow_signal(ui->actionSelf_Shadow->isChecked());
}

// Both shadow actions send the same signal; only this one is ignored while it is disabled.
void MainWindow::on_actionDraw_Shadow_triggered()
{
    if (ui->actionDraw_Shadow->isEnabled())
        emit isDrawShadow_signal(ui->actionDraw_Shadow->isChecked());
}

void MainWindow::on_actionCompute_Subpolygon_triggered()
{
    emit isComputeSubPolygon_signal(ui->actionCompute_Subpolygon->isChecked());
}

void MainWindow::on_actionSave_Image_triggered()
{
    emit saveImage_signal();
}

void MainWindow::on_CheckNIRS_clicked(bool checked)
{
    emit draw_NIRS_LINE_signal(checked);
}

void MainWindow::on_LIDAR_clicked(bool checked)
{
    emit draw_LIDAR_LINE_signal(checked);
}

void MainWindow::on_FOVLengthHorizontalSlider_sliderMoved(int position)
{
    // The slider works in tenths: position 25 sends a length of 2.5.
    emit setFOVLength_signal(static_cast<GLfloat>(position / 10.0));
}

void MainWindow::on_actionDraw_Orbital_triggered() {}
void MainWindow::on_actionDraw_Orbit_triggered() {}
void MainWindow::on_actionLog_file_triggered() {}
void MainWindow::on_action_Area_of_FOV_triggered() {}
void MainWindow::on_XRS_clicked(bool) {}

void MainWindow::setWindowTime_slot(SpiceDouble et)
{
    // ISOC format with 0 decimals fits easily in 64 characters; the zeroed buffer is never shown
    // when the conversion fails.
    char utc[64] = {};
    {
        SpiceErrorProbe probe;
        et2utc_c(et, "ISOC", 0, sizeof utc, utc);
        // Without a leapseconds kernel the epoch has no UTC text; the label keeps its last one.
        if (!probe.failed())
            ui->UTCtime->setText(QString::fromLatin1(utc));
    }
    // currentET is set before any read-out of this epoch, and showPosition and showAttitude send
    // it to the data-entry windows.
    currentET = et;
    // The view sends the epoch first and then only the read-outs it could
    // compute for it; a label left from another epoch would pass for this one's.
    for (QLabel* label : {ui->TargettoSC, ui->EarthtoSC, ui->phaselabel, ui->incidencelabel, ui->emissionlabel})
        label->setText(QStringLiteral("-"));
    // The state boxes and the sub-spacecraft polygon are filled by no later
    // read-out of an epoch the kernels do not cover in full: the half they
    // give is put in here, the other emptied.
    const drawGLWidget* view = ui->GLwidget;
    const bool position = view->isShownPositionComputed();
    const bool attitude = view->isShownAttitudeComputed();
    // When the kernels cover both halves, this slot does nothing to the boxes; the later read-outs
    // fill them. For example, with a position but no attitude, the attitude boxes are emptied and
    // the view's eye goes into the position boxes.
    if (!position || !attitude) {
        blankStateBoxes(!position, !attitude);
        if (position)
            showPosition(view->eye[0], view->eye[1], view->eye[2]);
        if (attitude)
            showAttitude(view->roll, view->pitch, view->yaw);
        // A missing half with automatic recording on gets a status-bar reason, since nothing was
        // sent for it.
        if ((autoRecordSPK == 1 && !position) || (autoRecordCK == 1 && !attitude))
            reportNoStateToRecord(tr("Nothing recorded"));
    }
    if (!view->isPosValid)
        ui->subSCPointPolygonlabel->setText(QStringLiteral("-"));
    showEpochCoverage();
}

void MainWindow::showEpochCoverage()
{
    const drawGLWidget* view = ui->GLwidget;
    QStringList missing;
    // Before any kernel is loaded nothing is expected at any epoch.
    if (!loadState.loadedKernels.isEmpty()) {
        if (!view->isPosValid)
            missing << tr("SPK position");
        if (!view->isAttitudeValid)
            missing << tr("CK attitude");
    }
    // For example, with both missing the note reads "No SPK position and no CK attitude at"
    // followed by the UTC label. An empty note clears the label.
    if (missing.isEmpty())
        epochCoverageLabel->setNote(QString());
    else
        epochCoverageLabel->setNote(tr("No %1 at %2").arg(missing.join(tr(" and no ")), ui->UTCtime->text()));
}

QList<QDoubleSpinBox*> MainWindow::stateBoxes() const
{
    // The order is relied on: indexes 0–2 are the position and 3–5 the attitude in
    // blankStateBoxes.
    return {ui->SCPosXdoubleSpinBox, ui->SCPosYdoubleSpinBox, ui->SCPosZdoubleSpinBox,
            ui->SCRolldoubleSpinBox, ui->SCPitchdoubleSpinBox, ui->SCYawdoubleSpinBox};
}

void MainWindow::blankStateBoxes(bool position, bool attitude)
{
    // Empty, with 0 behind the text: a hand edit then starts from no other epoch's numbers.
    const QList<QDoubleSpinBox*> boxes = stateBoxes();
    for (int i = 0; i < boxes.size(); ++i) {
        if (!(i < 3 ? position : attitude))
            continue;
        // Signals are blocked so that the value handlers do not treat blanking as a hand edit.
        const QSignalBlocker quiet(boxes[i]);
        boxes[i]->setValue(0.0);
        boxes[i]->clear();
    }
    // Only the halves emptied lose their shown flag; the other half keeps its state.
    if (position)
        isPositionShown = false;
    if (attitude)
        isAttitudeShown = false;
}

void MainWindow::reportNoStateToRecord(const QString& what)
{
    // The UTC label holds the last epoch it could convert; setWindowTime_slot leaves it unchanged
    // when a conversion fails.
    statusBar()->showMessage(what + tr(": no spacecraft position or attitude is known for ") + ui->UTCtime->text());
}

void MainWindow::setWindowPosAndAtt_slot(SpiceDouble x, SpiceDouble y, SpiceDouble z, SpiceDouble roll,
                                         SpiceDouble pitch, SpiceDouble yaw)
{
    showPosition(x, y, z);
    showAttitude(roll, pitch, yaw);
}

void MainWindow::showPosition(SpiceDouble x, SpiceDouble y, SpiceDouble z)
{
    // The exact values are stored before the boxes change, so handlers fired by setValue compare
    // against this epoch.
    lastX = x;
    lastY = y;
    lastZ = z;
    ui->SCPosXdoubleSpinBox->setValue(rounded(x, 3));
    ui->SCPosYdoubleSpinBox->setValue(rounded(y, 3));
    ui->SCPosZdoubleSpinBox->setValue(rounded(z, 3));
    isPositionShown = true;
    // Automatic recording gets the exact values, not the three-decimal ones shown.
    if (autoRecordSPK == 1)
        emit sendSPKData_signal(currentET, x, y, z);
}

void MainWindow::showAttitude(SpiceDouble roll, SpiceDouble pitch, SpiceDouble yaw)
{
    lastRoll = roll;
    lastPitch = pitch;
    lastYaw = yaw;
    // Attitude is shown with four decimals, against three for position.
    ui->SCRolldoubleSpinBox->setValue(rounded(roll, 4));
    ui->SCPitchdoubleSpinBox->setValue(rounded(pitch, 4));
    ui->SCYawdoubleSpinBox->setValue(rounded(yaw, 4));
    isAttitudeShown = true;
    if (autoRecordCK == 1)
        emit sendCKData_signal(currentET, roll, pitch, yaw);
}

void MainWindow::setWindowDisTargettoSC_slot(SpiceDouble km)
{
    ui->TargettoSC->setText(QString::number(km, 'f', 3));
}

void MainWindow::setWindowDisEarthtoSC_slot(SpiceDouble au)
{
    ui->EarthtoSC->setText(QString::number(au, 'f', 3));
}

void MainWindow::setWindowIll_slot(SpiceDouble phase, SpiceDouble incidence, SpiceDouble emission,
                                   SpiceBoolean found)
{
    // A found flag of 0 shows "Non" in all three labels instead of the numbers.
    if (found != 0) {
        ui->phaselabel->setText(QString::number(phase, 'f', 2));
        ui->incidencelabel->setText(QString::number(incidence, 'f', 2));
        ui->emissionlabel->setText(QString::number(emission, 'f', 2));
    } else {
        ui->phaselabel->setText("Non");
        ui->incidencelabel->setText("Non");
        ui->emissionlabel->setText("Non");
    }
}

void MainWindow::getSubSCPoint_slot(SpiceInt polygonId)
{
    // A negative polygon id shows "Non".
    ui->subSCPointPolygonlabel->setText(polygonId < 0 ? QString("Non") : QString::number(polygonId));
}

void MainWindow::setWindowPos_slot(SpiceDouble x, SpiceDouble y, SpiceDouble z)
{
    // Unlike showPosition, this sets neither lastX/Y/Z nor isPositionShown and records nothing.
    ui->SCPosXdoubleSpinBox->setValue(rounded(x, 3));
    ui->SCPosYdoubleSpinBox->setValue(rounded(y, 3));
    ui->SCPosZdoubleSpinBox->setValue(rounded(z, 3));
}

void MainWindow::setWindowBoresight_slot(SpiceDouble a, SpiceDouble b, SpiceDouble c)
{
    // Likewise, this updates the boxes but not the last attitude values or isAttitudeShown.
    ui->SCRolldoubleSpinBox->setValue(rounded(a, 4));
    ui->SCPitchdoubleSpinBox->setValue(rounded(b, 4));
    ui->SCYawdoubleSpinBox->setValue(rounded(c, 4));
}

void MainWindow::changeKeyStroke_slot(SpiceDouble x, SpiceDouble y, SpiceDouble z, SpiceDouble roll,
                                      SpiceDouble pitch, SpiceDouble yaw)
{
    emit changeValues_signal(x, y, z, roll, pitch, yaw);
}

void MainWindow::notFoundInst_slot()
{
    QMessageBox::warning(this, "Not found Instrument",
                         "<h2 align=\"center\">Not found Instrument</h2>"
                         "<p>QUILLNOVA2 can't the Instrument Information</p>"
                         "<p>Please read I-Kernel</p>",
                         QMessageBox::Ok);
}

void MainWindow::setScanTimeRange_slot(QDateTime start, QDateTime end, SpiceInt step)
{
    // Epochs are converted before any clamping, so a start before J2000 first sends epoch 0 with
    // the new step.
    startET = utcTextToEt(start.toUTC().toString("yyyy-MM-ddThh:mm:ss"), startET);
    endET = utcTextToEt(end.toUTC().toString("yyyy-MM-ddThh:mm:ss"), endET);
    if (startET < 0)
        emit setTime_signal(0, endET, step);
    // A start before the loaded coverage is replaced by the coverage start, in text, epoch and
    // editor minimum. An end after it is replaced by the coverage end in the same way.
    if (start >= loadState.coverageStartDateTime) {
        ui->startUTCdateTimeEdit->setDateTime(start.toUTC());
    } else {
        startUTC = loadState.coverageStartUTC;
        startET = loadState.coverageStartET;
        ui->startUTCdateTimeEdit->setDateTime(ui->startUTCdateTimeEdit->minimumDateTime());
    }
    if (end <= loadState.coverageEndDateTime) {
        ui->endUTCdateTimeEdit->setDateTime(end.toUTC());
    } else {
        endUTC = loadState.coverageEndUTC;
        endET = loadState.coverageEndET;
        ui->endUTCdateTimeEdit->setDateTime(ui->endUTCdateTimeEdit->maximumDateTime());
    }
    // The step is set last; if it changes, its handler sends the times with the new step.
    ui->timeStepspinBox->setValue(step);
}

void MainWindow::setFootprintsOfinstOnSC_slot(QString spacecraft, QString instrument)
{
    // Only this spacecraft with an instrument other than the one named prints a note; no other
    // pair does anything.
    if (spacecraft == "HAYABUSA" && instrument != "HAYABUSA_AMICA") {
        std::printf("%sis not instrument on Hayabusa\n", instrument.toLocal8Bit().constData());
        std::fflush(stdout);
    }
}
