// Epochs with the real Hayabusa data set: the two epoch editors worked from
// the keyboard, the read-outs at epochs where one of the spacecraft's kernels
// gives nothing, and the status bar's word on what is missing (a kernel at
// the epoch, a shape model's other file).
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "drawglwidget.h"
#include "epochedit.h"
#include "spiceerrorprobe.h"
#include "statusnote.h"

#include "../support/hayabusadata.h"
#include "../support/shownmainwindow.h"

#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

QString dataFile(const char* relative) { return QString::fromStdString(hayabusa::dataPath(relative)); }

QStringList paths(const hayabusa::KernelList& list)
{
    QStringList files;
    for (const char* k : list)
        files << dataFile(k);
    return files;
}

// Both images: the coverage runs from the NIRS image's 2005-09-20T10:55:24 to
// the AMICA image's 2005-10-13T19:15:34.
QStringList bothImages() { return paths(hayabusa::bothImages()); }

QStringList amicaKernels()
{
    using namespace hayabusa;
    return paths(join({baseKernels(), {amicaIk, amicaAddendum}, amicaSlices()}));
}

SpiceDouble etOf(const QString& utc)
{
    SpiceDouble et = 0;
    utc2et_c(utc.toLatin1().constData(), &et);
    return et;
}

double roundedTo(double value, int decimals) { return QString::number(value, 'f', decimals).toDouble(); }

// The AMICA image's two SPK and CK slices end and start here (ET, from the
// kernels' own summaries); nothing covers the gap between them.
constexpr SpiceDouble amicaSlice0End = 182502483.852361;
constexpr SpiceDouble amicaSlice1Start = 182502735.866361;

// Epochs in that gap, covered by the kernels writePartialKernels makes: the
// first by the spacecraft's SPK only, the second by its CK only.
const QString spkOnlyEpoch = "2005-10-13T19:08:00";
const QString ckOnlyEpoch = "2005-10-13T19:10:00";

// Writes into `dir` an SPK and a CK that fill the gap in part, from the real
// slices (which must be loaded): the spacecraft's position from 20 s to 140 s
// after the first slice, carried on with its last velocity; Itokawa's and the
// Sun's, which HAYABUSA_HP needs, over the whole gap, between their real
// states at its two ends; and the attitude of the second slice's start, held
// from 19:09:40 to 19:10:40. Empty strings when a writer fails.
QPair<QString, QString> writePartialKernels(const QString& dir)
{
    const QString spk = dir + "/gap_positions.bsp";
    const QString ck = dir + "/gap_attitude.bc";
    const SpiceDouble before = amicaSlice0End - 1e-3;
    const SpiceDouble after = amicaSlice1Start + 1e-3;
    SpiceErrorProbe probe;

    SpiceInt handle = 0;
    spkopn_c(QFile::encodeName(spk).constData(), "gap", 0, &handle);
    SpiceDouble lt = 0;
    SpiceDouble scStates[2][6] = {};
    spkezr_c("-130", before, "J2000", "NONE", "2025143", scStates[0], &lt);
    for (int i = 0; i < 3; ++i) {
        scStates[1][i] = scStates[0][i] + 200.0 * scStates[0][i + 3];
        scStates[1][i + 3] = scStates[0][i + 3];
    }
    const SpiceDouble scEpochs[2] = {before, before + 200.0};
    spkw09_c(handle, -130, 2025143, "J2000", amicaSlice0End + 20, amicaSlice0End + 140, "spacecraft", 1, 2, scStates,
             scEpochs);
    const struct
    {
        SpiceInt body, centre;
    } bodies[] = {{2025143, 10}, {10, 0}};
    for (const auto& b : bodies) {
        SpiceDouble states[2][6] = {};
        spkezr_c(QByteArray::number(b.body).constData(), before, "J2000", "NONE",
                 QByteArray::number(b.centre).constData(), states[0], &lt);
        spkezr_c(QByteArray::number(b.body).constData(), after, "J2000", "NONE",
                 QByteArray::number(b.centre).constData(), states[1], &lt);
        const SpiceDouble epochs[2] = {before, after};
        spkw09_c(handle, b.body, b.centre, "J2000", amicaSlice0End + 20, amicaSlice1Start - 20, "bodies", 1, 2,
                 states, epochs);
    }
    spkcls_c(handle);

    SpiceDouble cmat[3][3] = {};
    pxform_c("J2000", "HAYABUSA_SC_BUS_PRIME", after, cmat);
    SpiceDouble quats[2][4] = {};
    m2q_c(cmat, quats[0]);
    m2q_c(cmat, quats[1]);
    const SpiceDouble avvs[2][3] = {};
    SpiceDouble ticks[2] = {};
    sce2c_c(-130, etOf("2005-10-13T19:09:40"), &ticks[0]);
    sce2c_c(-130, etOf("2005-10-13T19:10:40"), &ticks[1]);
    ckopn_c(QFile::encodeName(ck).constData(), "gap", 0, &handle);
    ckw03_c(handle, ticks[0], ticks[1], -130000, "J2000", SPICEFALSE, "attitude", 2, ticks, quats, avvs, 1, ticks);
    ckcls_c(handle);

    if (probe.failed()) {
        qWarning("%s", SpiceErrorProbe::shortMessage());
        return {};
    }
    return {spk, ck};
}

// What the toolkit gives at an epoch, in the read-outs' conventions: the
// position of HAYABUSA from ITOKAWA in HAYABUSA_HP with x and y negated, the
// distances to Itokawa (km) and to the Earth (AU), and AMICA's attitude in
// HAYABUSA_HP as roll, pitch and yaw: R = pxform("HAYABUSA_AMICA",
// "HAYABUSA_HP"), (a3, a2, a1) = m2eul(R, 1, 2, 3), x = -deg(a3),
// roll = 180 - x (x >= 0) or -(180 + x), pitch = -deg(a2), yaw = -deg(a1) - 90.
struct Truth
{
    bool hasPosition = false;
    bool hasAttitude = false;
    double position[3] = {};
    double targetKm = 0;
    double earthAu = 0;
    double attitude[3] = {};
};

Truth truthAt(SpiceDouble et)
{
    Truth t;
    SpiceDouble lt = 0, p[3] = {}, e[3] = {};
    {
        SpiceErrorProbe probe;
        spkpos_c("HAYABUSA", et, "HAYABUSA_HP", "NONE", "ITOKAWA", p, &lt);
        spkpos_c("HAYABUSA", et, "J2000", "NONE", "EARTH", e, &lt);
        t.hasPosition = !probe.failed();
    }
    if (t.hasPosition) {
        t.position[0] = -p[0];
        t.position[1] = -p[1];
        t.position[2] = p[2];
        t.targetKm = vnorm_c(p);
        convrt_c(vnorm_c(e), "KM", "AU", &t.earthAu);
    }
    SpiceDouble r[3][3] = {};
    {
        SpiceErrorProbe probe;
        pxform_c("HAYABUSA_AMICA", "HAYABUSA_HP", et, r);
        t.hasAttitude = !probe.failed();
    }
    if (t.hasAttitude) {
        SpiceDouble a3 = 0, a2 = 0, a1 = 0;
        m2eul_c(r, 1, 2, 3, &a3, &a2, &a1);
        const double x = -a3 * dpr_c();
        t.attitude[0] = x >= 0 ? 180 - x : -(180 + x);
        t.attitude[1] = -a2 * dpr_c();
        t.attitude[2] = -a1 * dpr_c() - 90;
    }
    return t;
}

// Clicks into the year digits of an epoch editor, as a user puts the cursor there.
void clickYear(QDateTimeEdit* editor)
{
    auto* line = editor->findChild<QLineEdit*>();
    const int x = line->contentsRect().left() + 2 + line->fontMetrics().horizontalAdvance(QStringLiteral("20"));
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
}

} // namespace

class TestMainWindowEpochs : public QObject, private ShownMainWindow
{
    Q_OBJECT

private slots:
    void initTestCase() { ignoreToolkitErrors(); }

    void init() { QVERIFY(open()); }
    void cleanup() { close(); }

    void editorsReachEveryCoveredEpoch_data();
    void editorsReachEveryCoveredEpoch();
    void aTypedSectionIsTheEpochSentHoweverTheEditEnds_data();
    void aTypedSectionIsTheEpochSentHoweverTheEditEnds();
    void aMonthStepIsACalendarMonth_data();
    void aMonthStepIsACalendarMonth();
    void partlyCoveredEpochsShowTheCoveredHalfOnly_data();
    void partlyCoveredEpochsShowTheCoveredHalfOnly();
    void theWaitingFileAndTheEpochNoteAreBothReadable();
    void aMessageWiderThanTheBarEndsInAnEllipsisWithItsWholeTextInTheToolTip();
    void shapeFilesWithoutTheirPairAreNamed_data();
    void shapeFilesWithoutTheirPairAreNamed();
};

void TestMainWindowEpochs::editorsReachEveryCoveredEpoch_data()
{
    QTest::addColumn<bool>("endEditor");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("reached");

    // keys: "up:<section>" or "down:<section>" steps the selected section
    // once; "type:<text>" selects all and types the text, then Enter;
    // "month:<digits>" types into the selected month, then Enter. An empty
    // `from` starts where the load leaves the editor.
    const QString end = "2005-10-13T19:15:34";
    const QString start = "2005-09-20T10:55:24";
    for (const bool endEditor : {false, true}) {
        const QString name = endEditor ? "end: " : "start: ";
        // October 20 lies past the end: the step goes as far as it can.
        QTest::newRow(qPrintable(name + "month up from September"))
            << endEditor << "2005-09-25T00:00:00" << "up:month" << end;
        QTest::newRow(qPrintable(name + "October typed into the month"))
            << endEditor << "2005-09-25T00:00:00" << "month:10" << end;
        QTest::newRow(qPrintable(name + "day up past the 30th")) << endEditor << "2005-09-30T12:00:00" << "up:day"
                                                              << "2005-10-01T12:00:00";
        QTest::newRow(qPrintable(name + "hour down past midnight")) << endEditor << "2005-10-01T00:30:00"
                                                                 << "down:hour" << "2005-09-30T23:30:00";
        QTest::newRow(qPrintable(name + "whole epoch typed")) << endEditor << "" << "type:2005-10-13T19:13:30"
                                                           << "2005-10-13T19:13:30";
        QTest::newRow(qPrintable(name + "typed past the end"))
            << endEditor << "2005-10-01T00:00:00" << "type:2005-10-14T00:00:00" << end;
        QTest::newRow(qPrintable(name + "typed before the start"))
            << endEditor << "2005-10-01T00:00:00" << "type:2005-09-01T00:00:00" << start;
    }
}

void TestMainWindowEpochs::editorsReachEveryCoveredEpoch()
{
    QFETCH(bool, endEditor);
    QFETCH(QString, from);
    QFETCH(QString, keys);
    QFETCH(QString, reached);

    window->loadDataSet(bothImages());
    QDateTimeEdit* start = ui->startUTCdateTimeEdit;
    QDateTimeEdit* editor = endEditor ? ui->endUTCdateTimeEdit : start;
    QCOMPARE(start->text(), QString("2005-09-20T10:55:24"));
    QCOMPARE(ui->endUTCdateTimeEdit->text(), QString("2005-10-13T19:15:34"));
    if (!from.isEmpty()) {
        editor->setDateTime(utcTextToDateTime(from));
        QCOMPARE(editor->text(), from);
    }

    const QString action = keys.section(':', 0, 0);
    const QString argument = keys.section(':', 1);
    const QMap<QString, QDateTimeEdit::Section> sections = {
        {"month", QDateTimeEdit::MonthSection}, {"day", QDateTimeEdit::DaySection}, {"hour", QDateTimeEdit::HourSection}};
    if (action == "up" || action == "down") {
        editor->setSelectedSection(sections.value(argument));
        QTest::keyClick(editor, action == "up" ? Qt::Key_Up : Qt::Key_Down);
    } else {
        if (action == "type")
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        else
            editor->setSelectedSection(QDateTimeEdit::MonthSection);
        QTest::keyClicks(editor, argument);
        QTest::keyClick(editor, Qt::Key_Return);
    }

    QCOMPARE(editor->text(), reached);
    QCOMPARE(editor->dateTime(), utcTextToDateTime(reached));
    // The view follows the editor: the start editor moves the shown epoch, the end editor the end.
    if (endEditor) {
        QVERIFY2(std::abs(view->endET - etOf(reached)) < 1e-6, qPrintable(QString::number(view->endET, 'f', 6)));
    } else {
        QVERIFY2(std::abs(view->currentET - etOf(reached)) < 1e-6,
                 qPrintable(QString::number(view->currentET, 'f', 6)));
        QCOMPARE(ui->UTCtime->text(), reached);
    }
}

void TestMainWindowEpochs::aTypedSectionIsTheEpochSentHoweverTheEditEnds_data()
{
    QTest::addColumn<bool>("endEditor");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<QString>("reached");

    // The year clicked, Tab pressed `tabs` times (1: the month, 2: the day),
    // the digits typed, and the edit left by Return, by Tab, or by a click
    // in the Time Step box. The load leaves the start at 2005-09-20T10:55:24
    // and the end at 2005-10-13T19:15:34.
    struct Row
    {
        const char* name;
        bool endEditor;
        int tabs;
        const char* digits;
        const char* reached;
    };
    const Row rows[] = {
        // October 20 lies past the coverage: its nearest covered epoch, the end.
        {"start: month 10, past the end", false, 1, "10", "2005-10-13T19:15:34"},
        // Inside the coverage but in the gap between the images: no kernel gives anything there.
        {"start: day 25, uncovered", false, 2, "25", "2005-09-25T10:55:24"},
        // September 13 lies before the coverage: its nearest covered epoch, the start.
        {"end: month 09, before the start", true, 1, "09", "2005-09-20T10:55:24"},
        {"end: day 01", true, 2, "01", "2005-10-01T19:15:34"},
    };
    for (const Row& row : rows) {
        for (const char* leave : {"return", "tab", "click"}) {
            QTest::newRow(qPrintable(QString("%1, left by %2").arg(row.name, leave)))
                << row.endEditor << row.tabs << row.digits << leave << row.reached;
        }
    }
}

void TestMainWindowEpochs::aTypedSectionIsTheEpochSentHoweverTheEditEnds()
{
    QFETCH(bool, endEditor);
    QFETCH(int, tabs);
    QFETCH(QString, digits);
    QFETCH(QString, leave);
    QFETCH(QString, reached);

    window->loadDataSet(bothImages());
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QDateTimeEdit* start = ui->startUTCdateTimeEdit;
    QDateTimeEdit* editor = endEditor ? ui->endUTCdateTimeEdit : start;

    clickYear(editor);
    QVERIFY(editor->hasFocus());
    QCOMPARE(editor->currentSection(), QDateTimeEdit::YearSection);
    for (int i = 0; i < tabs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(editor->currentSection(), tabs == 1 ? QDateTimeEdit::MonthSection : QDateTimeEdit::DaySection);
    QTest::keyClicks(QApplication::focusWidget(), digits);
    if (leave == "return") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    } else if (leave == "tab") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    } else {
        QTest::mouseClick(ui->timeStepspinBox->findChild<QLineEdit*>(), Qt::LeftButton);
        QVERIFY(ui->timeStepspinBox->hasFocus());
    }

    QCOMPARE(editor->text(), reached);
    QCOMPARE(editor->dateTime(), utcTextToDateTime(reached));
    // The view, the UTC label, the read-outs and the note are all at the start editor's epoch.
    const QString shown = start->text();
    QCOMPARE(ui->UTCtime->text(), shown);
    QVERIFY2(std::abs(view->currentET - etOf(shown)) < 1e-6, qPrintable(QString::number(view->currentET, 'f', 6)));
    if (endEditor)
        QVERIFY2(std::abs(view->endET - etOf(reached)) < 1e-6, qPrintable(QString::number(view->endET, 'f', 6)));
    const Truth truth = truthAt(etOf(shown));
    const QString note = window->epochCoverageLabel->note();
    if (truth.hasPosition && truth.hasAttitude) {
        QCOMPARE(note, QString());
        QCOMPARE(ui->SCPosXdoubleSpinBox->value(), roundedTo(truth.position[0], 3));
    } else {
        QVERIFY2(note.endsWith(" at " + shown), qPrintable(note));
        QVERIFY(ui->SCPosXdoubleSpinBox->text().isEmpty());
        QCOMPARE(view->readoutTexts().first(), QString("X: -[km]"));
    }
}

void TestMainWindowEpochs::aMonthStepIsACalendarMonth_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("reached");

    // The day of the month stays, or becomes the month's last where it has
    // fewer days. Each fixed count of days (28 to 31) misses one row at least.
    QTest::newRow("Jan 31 up") << "2005-01-31T12:00:00" << "up" << "2005-02-28T12:00:00";
    QTest::newRow("Jan 15 up") << "2005-01-15T12:00:00" << "up" << "2005-02-15T12:00:00";
    QTest::newRow("Feb 15 up") << "2005-02-15T12:00:00" << "up" << "2005-03-15T12:00:00";
    QTest::newRow("Mar 31 down") << "2005-03-31T12:00:00" << "down" << "2005-02-28T12:00:00";
    QTest::newRow("Dec 31 up, into the next year") << "2004-12-31T23:59:59" << "up" << "2005-01-31T23:59:59";
    QTest::newRow("Mar 31 wheel down") << "2005-03-31T00:00:00" << "wheel down" << "2005-02-28T00:00:00";
}

void TestMainWindowEpochs::aMonthStepIsACalendarMonth()
{
    QFETCH(QString, from);
    QFETCH(QString, step);
    QFETCH(QString, reached);

    EpochEdit editor;
    editor.setTimeSpec(Qt::UTC);
    editor.setDisplayFormat("yyyy-MM-ddThh:mm:ss");
    editor.setDateTimeRange(utcTextToDateTime("2004-01-01T00:00:00"), utcTextToDateTime("2006-12-31T23:59:59"));
    editor.setDateTime(utcTextToDateTime(from));
    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QCOMPARE(editor.text(), from);

    clickYear(&editor);
    QTest::keyClick(&editor, Qt::Key_Tab);
    QCOMPARE(editor.currentSection(), QDateTimeEdit::MonthSection);
    if (step == "wheel down") {
        const QPointF at(editor.width() / 2, editor.height() / 2);
        QWheelEvent wheel(at, editor.mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&editor, &wheel);
    } else {
        QTest::keyClick(&editor, step == "up" ? Qt::Key_Up : Qt::Key_Down);
    }
    QCOMPARE(editor.text(), reached);
    QCOMPARE(editor.dateTime(), utcTextToDateTime(reached));
}

void TestMainWindowEpochs::partlyCoveredEpochsShowTheCoveredHalfOnly_data()
{
    QTest::addColumn<bool>("spkOnly");
    QTest::addColumn<bool>("handEditing");

    QTest::newRow("SPK only") << true << false;
    QTest::newRow("CK only") << false << false;
    // The hand-set state taken over at a covered epoch must not pass for
    // the next epoch's where the kernels give only half of it.
    QTest::newRow("SPK only, hand editing") << true << true;
    QTest::newRow("CK only, hand editing") << false << true;
}

void TestMainWindowEpochs::partlyCoveredEpochsShowTheCoveredHalfOnly()
{
    QFETCH(bool, spkOnly);
    QFETCH(bool, handEditing);

    // Copies in the temporary folder, so that no path the toolkit reads holds
    // what the project's path may hold.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList kernels;
    for (const QString& k : amicaKernels()) {
        kernels << dir.filePath(QFileInfo(k).fileName());
        QVERIFY(QFile::copy(k, kernels.last()));
        furnsh_c(QFile::encodeName(kernels.last()).constData());
    }
    const QPair<QString, QString> partial = writePartialKernels(dir.path());
    QVERIFY(!partial.first.isEmpty());
    kclear_c();
    window->loadDataSet(kernels + QStringList{partial.first, partial.second});

    const QString epoch = spkOnly ? spkOnlyEpoch : ckOnlyEpoch;
    const Truth truth = truthAt(etOf(epoch));
    // The fixture is what it claims: half of the state at the epoch.
    QCOMPARE(truth.hasPosition, spkOnly);
    QCOMPARE(truth.hasAttitude, !spkOnly);

    QList<QVector<double>> spkSent, ckSent;
    connect(window.get(), &MainWindow::sendSPKData_signal, this,
            [&spkSent](double et, double x, double y, double z) { spkSent.append({et, x, y, z}); });
    connect(window.get(), &MainWindow::sendCKData_signal, this,
            [&ckSent](double et, double r, double p, double w) { ckSent.append({et, r, p, w}); });

    // A covered epoch first: everything there is that epoch's.
    ui->startUTCdateTimeEdit->setDateTime(utcTextToDateTime("2005-10-13T19:03:00"));
    QVERIFY(view->isPosValid && view->isAttitudeValid);
    QVERIFY(!ui->SCYawdoubleSpinBox->text().isEmpty());
    QCOMPARE(window->epochCoverageLabel->note(), QString());
    if (handEditing) {
        ui->changeValuesCheckBox->click();
        QCOMPARE(window->isChangeVal, 1);
    }

    ui->startUTCdateTimeEdit->setDateTime(utcTextToDateTime(epoch));
    QCOMPARE(ui->UTCtime->text(), epoch);

    // The half the kernels give is shown with this epoch's values, the other
    // half is empty. A hand-set state is the user's as a whole: it is not
    // shown where the kernels give only half of it.
    const bool positionShown = truth.hasPosition && !handEditing;
    const bool attitudeShown = truth.hasAttitude && !handEditing;
    const QDoubleSpinBox* positionBoxes[] = {ui->SCPosXdoubleSpinBox, ui->SCPosYdoubleSpinBox,
                                             ui->SCPosZdoubleSpinBox};
    const QDoubleSpinBox* attitudeBoxes[] = {ui->SCRolldoubleSpinBox, ui->SCPitchdoubleSpinBox,
                                             ui->SCYawdoubleSpinBox};
    for (int i = 0; i < 3; ++i) {
        const QDoubleSpinBox* p = positionBoxes[i];
        QVERIFY2(positionShown ? !p->text().isEmpty() && p->value() == roundedTo(truth.position[i], 3)
                               : p->text().isEmpty(),
                 qPrintable(p->objectName() + " " + p->text()));
        const QDoubleSpinBox* a = attitudeBoxes[i];
        QVERIFY2(attitudeShown
                     ? !a->text().isEmpty() && a->value() == roundedTo(roundedTo(truth.attitude[i], 4), 3)
                     : a->text().isEmpty(),
                 qPrintable(a->objectName() + " " + a->text()));
    }

    const QStringList lines = view->readoutTexts();
    QCOMPARE(lines.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const QString number = lines[i].section(':', 1).section('[', 0, 0).trimmed();
        const bool isPosition = i < 3;
        const bool shown = isPosition ? positionShown : attitudeShown;
        const double expected = isPosition ? truth.position[i] : truth.attitude[i - 3];
        QVERIFY2(shown ? number != "-" && std::abs(number.toDouble() - expected) < 1.5e-3 : number == "-",
                 qPrintable(lines[i]));
    }

    // The distances need the position only.
    if (truth.hasPosition) {
        QVERIFY2(std::abs(ui->TargettoSC->text().toDouble() - truth.targetKm) < 2e-3,
                 qPrintable(ui->TargettoSC->text()));
        QCOMPARE(ui->EarthtoSC->text(), QString::number(truth.earthAu, 'f', 3));
    } else {
        QCOMPARE(ui->TargettoSC->text(), QString("-"));
        QCOMPARE(ui->EarthtoSC->text(), QString("-"));
    }
    // The angles need both the position and the attitude of the epoch.
    for (const QLabel* label : {ui->phaselabel, ui->incidencelabel, ui->emissionlabel})
        QCOMPARE(label->text(), QString("-"));

    // "Write Data" sends the half that is shown, with this epoch, and nothing of the other.
    spkSent.clear();
    ckSent.clear();
    window->getSPKData_slot();
    window->getCKData_slot();
    QCOMPARE(spkSent.size(), positionShown ? 1 : 0);
    QCOMPARE(ckSent.size(), attitudeShown ? 1 : 0);
    for (const QVector<double>& sent : qAsConst(spkSent)) {
        QVERIFY(std::abs(sent[0] - etOf(epoch)) < 1e-6);
        for (int i = 0; i < 3; ++i)
            QVERIFY(std::abs(sent[i + 1] - truth.position[i]) < 1e-3);
    }
    for (const QVector<double>& sent : qAsConst(ckSent)) {
        QVERIFY(std::abs(sent[0] - etOf(epoch)) < 1e-6);
        for (int i = 0; i < 3; ++i)
            QVERIFY(std::abs(sent[i + 1] - truth.attitude[i]) < 1e-3);
    }

    // The status bar says which kernel gives nothing here.
    const QString coverage = window->epochCoverageLabel->note();
    QVERIFY2(coverage.contains(epoch), qPrintable(coverage));
    QVERIFY2(coverage.contains("CK attitude") == spkOnly, qPrintable(coverage));
    QVERIFY2(coverage.contains("SPK position") == !spkOnly, qPrintable(coverage));

    ui->startUTCdateTimeEdit->setDateTime(utcTextToDateTime("2005-10-13T19:13:30"));
    QCOMPARE(window->epochCoverageLabel->note(), QString());
}

void TestMainWindowEpochs::theWaitingFileAndTheEpochNoteAreBothReadable()
{
    // The target's OBJ without its MTL, from a folder of its own so that no
    // material file of its base name lies beside it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString obj = dir.filePath("itokawa_64q.obj");
    QVERIFY(QFile::copy(dataFile("shapes/itokawa_64q.obj"), obj));
    window->loadDataSet(amicaKernels() << obj);
    // Between the AMICA image's slices: neither kernel gives anything there.
    ui->startUTCdateTimeEdit->setDateTime(utcTextToDateTime(spkOnlyEpoch));

    QStatusBar* bar = window->statusBar();
    const StatusNote* note = window->epochCoverageLabel;
    const QString message = bar->currentMessage();
    QVERIFY2(message.contains("itokawa_64q.obj is not read, it waits for itokawa_64q.mtl"), qPrintable(message));
    QCOMPARE(note->note(), "No SPK position and no CK attitude at " + spkOnlyEpoch);

    // The bar draws its message from x = 6 up to 2 pixels short of its first
    // visible permanent widget, the note, or else up to 12 pixels short of
    // its right end: the whole message must fit in between.
    const int messageNeeds = bar->fontMetrics().horizontalAdvance(message);
    const auto messageRoom = [bar, note] { return (note->isVisible() ? note->x() - 2 : bar->width() - 12) - 6; };
    QTRY_VERIFY2(messageRoom() >= messageNeeds,
                 qPrintable(QString("message needs %1 px, has %2").arg(messageNeeds).arg(messageRoom())));
    // The note shows in full or ends in an ellipsis, its whole text in the
    // tool tip, or stands aside; what it shows is cut neither by its own
    // width nor by the bar's end.
    if (note->isVisible()) {
        const QString shown = note->text();
        QVERIFY2(shown == note->note() || (shown.endsWith(QChar(0x2026)) && note->toolTip() == note->note()),
                 qPrintable(shown));
        QVERIFY(note->width() >= note->fontMetrics().horizontalAdvance(shown));
        QVERIFY(note->geometry().right() < bar->width());
    }

    // Once the message goes, the note has the room to show in full.
    bar->clearMessage();
    QTRY_VERIFY(note->isVisible());
    QCOMPARE(note->text(), note->note());
    QTRY_VERIFY(note->width() >= note->fontMetrics().horizontalAdvance(note->note()));
    QVERIFY(note->x() >= 0 && note->geometry().right() < bar->width());
}

void TestMainWindowEpochs::aMessageWiderThanTheBarEndsInAnEllipsisWithItsWholeTextInTheToolTip()
{
    // An OBJ of a long name without its MTL: the message names both.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = "itokawa_long_name_v2";
    QVERIFY(QFile::copy(dataFile("shapes/itokawa_64q.obj"), dir.filePath(base + ".obj")));
    window->loadDataSet(amicaKernels() << dir.filePath(base + ".obj"));

    QStatusBar* bar = window->statusBar();
    const StatusNote* note = window->epochCoverageLabel;
    const QString whole = bar->currentMessage();
    QVERIFY2(whole.contains(base + ".obj is not read, it waits for " + base + ".mtl"), qPrintable(whole));
    const int needs = bar->fontMetrics().horizontalAdvance(whole);
    const QChar ellipsis(0x2026);

    // Wider than the bar (its window has a fixed size): it is drawn cut
    // where the ellipsis shows, within its room, the whole text in the tool
    // tip; the message itself stays whole.
    QTRY_VERIFY(note->messageRect().width() < needs);
    const QString shown = note->shownMessage();
    QVERIFY2(shown.endsWith(ellipsis), qPrintable(shown));
    QVERIFY(whole.startsWith(shown.chopped(1)));
    QVERIFY(bar->fontMetrics().horizontalAdvance(shown) <= note->messageRect().width());
    QTRY_COMPARE(bar->toolTip(), whole);
    QCOMPARE(bar->currentMessage(), whole);
    // What is drawn is the cut text: a bar of the same size showing the cut
    // text as its own (it fits there) draws the same pixels.
    QStatusBar plain;
    plain.setFont(bar->font());
    plain.setPalette(bar->palette());
    plain.setSizeGripEnabled(false);
    plain.resize(bar->size());
    plain.showMessage(shown);
    const QRect rect = note->messageRect();
    QCOMPARE(bar->grab(rect).toImage().convertToFormat(QImage::Format_RGB32),
             plain.grab(rect).toImage().convertToFormat(QImage::Format_RGB32));

    // A message that fits is drawn whole, without a tool tip; the long one
    // again is cut again.
    bar->showMessage("Short enough");
    QCOMPARE(note->shownMessage(), QString("Short enough"));
    QCOMPARE(bar->toolTip(), QString());
    bar->showMessage(whole);
    QCOMPARE(note->shownMessage(), shown);
    QCOMPARE(bar->toolTip(), whole);

    // A message that goes takes the tool tip with it.
    bar->clearMessage();
    QCOMPARE(bar->toolTip(), QString());
}

void TestMainWindowEpochs::shapeFilesWithoutTheirPairAreNamed_data()
{
    QTest::addColumn<QStringList>("shapeFiles");
    QTest::addColumn<QStringList>("later");
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<int>("plates");

    // Copies of the shared data's shape files; "itokawa_64q_v2.mtl" is the
    // real material under another base name.
    const QStringList none;
    QTest::newRow("OBJ without its MTL") << QStringList{"itokawa_64q.obj"} << none
                                         << QStringList{"itokawa_64q.obj", "waits for itokawa_64q.mtl"} << 0;
    QTest::newRow("MTL without its OBJ") << QStringList{"itokawa_64q.mtl"} << none
                                         << QStringList{"itokawa_64q.mtl", "waits for itokawa_64q.obj"} << 0;
    QTest::newRow("base names differ")
        << QStringList{"itokawa_64q_v2.mtl", "itokawa_64q.obj"} << none
        << QStringList{"itokawa_64q.obj", "waits for itokawa_64q.mtl", "itokawa_64q_v2.mtl"} << 0;
    QTest::newRow("the pair") << QStringList{"itokawa_64q.mtl", "itokawa_64q.obj"} << none << none << 49152;
    // The file waited for comes with a later load: the model is read and the word taken back.
    QTest::newRow("MTL brought by a later load")
        << QStringList{"itokawa_64q.obj"} << QStringList{"itokawa_64q.mtl"} << none << 49152;
}

void TestMainWindowEpochs::shapeFilesWithoutTheirPairAreNamed()
{
    QFETCH(QStringList, shapeFiles);
    QFETCH(QStringList, later);
    QFETCH(QStringList, named);
    QFETCH(int, plates);

    // A kernel list naming the kernels and the shape files, as a user writes
    // one. It names copies in the temporary folder only, written as list files
    // are read (Shift_JIS), whatever the project's path holds.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList lines;
    for (const QString& k : amicaKernels()) {
        lines << dir.filePath(QFileInfo(k).fileName());
        QVERIFY(QFile::copy(k, lines.last()));
    }
    const QString shapes = dataFile("shapes/");
    for (const char* name : {"itokawa_64q.obj", "itokawa_64q.mtl"})
        QVERIFY(QFile::copy(shapes + name, dir.filePath(name)));
    QVERIFY(QFile::copy(shapes + "itokawa_64q.mtl", dir.filePath("itokawa_64q_v2.mtl")));
    for (const QString& f : shapeFiles)
        lines << dir.filePath(f);
    QFile listFile(dir.filePath("data set.txt"));
    QVERIFY(listFile.open(QIODevice::WriteOnly));
    listFile.write(QTextCodec::codecForName("Shift_JIS")->fromUnicode(lines.join('\n') + '\n'));
    listFile.close();

    window->loadDataSet({listFile.fileName()});
    if (!later.isEmpty()) {
        QVERIFY(!window->statusBar()->currentMessage().isEmpty());
        QStringList laterPaths;
        for (const QString& f : later)
            laterPaths << dir.filePath(f);
        window->loadDataSet(laterPaths);
    }

    QCOMPARE(view->targetModel.model.polygonNum, plates);
    const QString message = window->statusBar()->currentMessage();
    if (named.isEmpty())
        QVERIFY2(message.isEmpty(), qPrintable(message));
    for (const QString& part : named)
        QVERIFY2(message.contains(part), qPrintable(message));
}

QTEST_MAIN(TestMainWindowEpochs)
#include "tst_mainwindow_epochs.moc"
