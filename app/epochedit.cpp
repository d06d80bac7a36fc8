#include "epochedit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

bool isNumberField(QChar c) { return QStringLiteral("yMdhHms").contains(c); }

// The display format cut into runs of one character: number fields ("yyyy",
// "MM" ...) and the literal text between them.
QStringList formatRuns(const QString& format)
{
    QStringList runs;
    for (int i = 0; i < format.size();) {
        int run = 1;
        while (i + run < format.size() && format.at(i + run) == format.at(i))
            ++run;
        runs.append(format.mid(i, run));
        i += run;
    }
    return runs;
}

// Every text that typing from the left can still turn into an epoch of the
// format: each number field may hold fewer digits than it will, and the text
// may stop anywhere.
QRegularExpression partialEpochPattern(const QString& format)
{
    QString pattern = QStringLiteral("^");
    const QStringList runs = formatRuns(format);
    for (const QString& run : runs) {
        if (isNumberField(run.at(0)))
            pattern += QStringLiteral("(?:\\d{0,%1}").arg(run.size());
        else
            pattern += QStringLiteral("(?:") + QRegularExpression::escape(run);
    }
    pattern += QStringLiteral(")?").repeated(runs.size()) + QStringLiteral("$");
    return QRegularExpression(pattern);
}

} // namespace

EpochEdit::EpochEdit(QWidget* parent) : QDateTimeEdit(parent) {}

QDateTime EpochEdit::epochOf(const QString& text) const
{
    QString pattern = QStringLiteral("^");
    QString fields;
    for (const QString& run : formatRuns(displayFormat())) {
        if (isNumberField(run.at(0))) {
            pattern += QStringLiteral("(\\d{1,%1})").arg(run.size());
            fields += run.at(0);
        } else {
            pattern += QRegularExpression::escape(run);
        }
    }
    const QRegularExpressionMatch match = QRegularExpression(pattern + QStringLiteral("$")).match(text);
    if (!match.hasMatch())
        return QDateTime();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    for (int i = 0; i < fields.size(); ++i) {
        const int n = match.captured(i + 1).toInt();
        switch (fields.at(i).unicode()) {
        case 'y': year = n; break;
        case 'M': month = n; break;
        case 'd': day = n; break;
        case 'h':
        case 'H': hour = n; break;
        case 'm': minute = n; break;
        case 's': second = n; break;
        }
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    QDateTime epoch = dateTime();
    epoch.setDate(date);
    epoch.setTime(time);
    return epoch;
}

QDateTime EpochEdit::wholeEpoch(const QString& text) const
{
    // Only the full form counts: a field still being typed ("19:13:3") is no epoch yet.
    const QDateTime epoch = epochOf(text);
    return epoch.isValid() && epoch.toString(displayFormat()) == text ? epoch : QDateTime();
}

QDateTime EpochEdit::clamped(const QDateTime& value) const
{
    const QDateTime low = minimumDateTime();
    const QDateTime high = maximumDateTime();
    const QDateTime nearest = value < low ? low : (value > high ? high : value);
    return nearest.toTimeSpec(timeSpec());
}

QDateTime EpochEdit::shownEpoch() const
{
    const QDateTime typed = wholeEpoch(text());
    return typed.isValid() ? typed : dateTime();
}

QValidator::State EpochEdit::validate(QString& input, int& pos) const
{
    QString own = input;
    int ownPos = pos;
    const QValidator::State state = QDateTimeEdit::validate(own, ownPos);
    if (state == QValidator::Acceptable) {
        input = own;
        pos = ownPos;
        return state;
    }
    // A whole epoch outside the range stands for the nearest covered one: that
    // is the value, and the text shows it once the typing ends. Put in while
    // typing, it would turn the sections still to be typed into another epoch.
    if (wholeEpoch(input).isValid())
        return QValidator::Acceptable;
    if (state == QValidator::Intermediate) {
        input = own;
        pos = ownPos;
        return state;
    }
    return partialEpochPattern(displayFormat()).match(input).hasMatch() ? QValidator::Intermediate
                                                                        : QValidator::Invalid;
}

QDateTime EpochEdit::dateTimeFromText(const QString& text) const
{
    const QDateTime typed = wholeEpoch(text);
    return typed.isValid() ? clamped(typed) : QDateTimeEdit::dateTimeFromText(text);
}

void EpochEdit::stepBy(int steps)
{
    const Section section = currentSection();
    const QDateTime from = shownEpoch();
    QDateTime to;
    switch (section) {
    case YearSection:
        to = from.addYears(steps);
        break;
    case MonthSection:
        to = from.addMonths(steps);
        break;
    case DaySection:
        to = from.addDays(steps);
        break;
    case HourSection:
        to = from.addSecs(3600LL * steps);
        break;
    case MinuteSection:
        to = from.addSecs(60LL * steps);
        break;
    case SecondSection:
        to = from.addSecs(steps);
        break;
    default:
        QDateTimeEdit::stepBy(steps);
        return;
    }
    setDateTime(clamped(to));
    setSelectedSection(section);
}

QAbstractSpinBox::StepEnabled EpochEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    switch (currentSection()) {
    case YearSection:
    case MonthSection:
    case DaySection:
    case HourSection:
    case MinuteSection:
    case SecondSection:
        break;
    default:
        return QDateTimeEdit::stepEnabled();
    }
    const QDateTime shown = shownEpoch();
    StepEnabled enabled = StepNone;
    if (shown < maximumDateTime())
        enabled |= StepUpEnabled;
    if (shown > minimumDateTime())
        enabled |= StepDownEnabled;
    return enabled;
}

void EpochEdit::commitTypedEpoch()
{
    // A field left short ("2005-09-5T...") is read as it stands, and a date
    // outside the range goes to the nearest covered one.
    const QDateTime typed = epochOf(text());
    if (typed.isValid())
        setDateTime(clamped(typed));
}

void EpochEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    const bool printable = typed.size() == 1 && typed.at(0).isPrint()
                           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const QLineEdit* line = lineEdit();
    if (printable && line->hasSelectedText()) {
        if (line->selectedText() == line->text()) {
            // Typed over the whole text: a new epoch, from its first section on.
            setSelectedSection(sectionAt(0));
        } else if (!typed.at(0).isDigit() && line->selectionStart() > 0
                   && line->text().at(line->selectionStart() - 1) == typed.at(0)) {
            // A full section moves on to the next by itself; the separator
            // typed after it would otherwise skip the section it moved to.
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return)
        commitTypedEpoch();
    QDateTimeEdit::keyPressEvent(event);
}

void EpochEdit::focusOutEvent(QFocusEvent* event)
{
    commitTypedEpoch();
    QDateTimeEdit::focusOutEvent(event);
}
