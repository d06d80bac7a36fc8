#ifndef EPOCHEDIT_H
#define EPOCHEDIT_H

#include <QDateTime>
#include <QDateTimeEdit>

// The form's two epoch editors. A plain QDateTimeEdit refuses every
// keystroke or step whose value would leave its range, even on the way to a
// covered epoch: a month step that lands on a day past the coverage end does
// nothing, a month typed digit by digit passes through months outside it, and
// a whole epoch typed over a selection is read section by section into a
// different one. Here a section steps by its own unit (a day past the month's
// end goes on into the next month), a whole epoch may be typed, and a value
// outside the range goes to the nearest covered one instead of being refused.
// The range, the value, the display format and the signals stay QDateTimeEdit's.
class EpochEdit : public QDateTimeEdit
{
    Q_OBJECT

public:
    explicit EpochEdit(QWidget* parent = nullptr);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The text read as a whole epoch in the display format and the editor's
    // time spec, in range or not; invalid when it is no whole epoch.
    QDateTime wholeEpoch(const QString& text) const;
    // The numbers of the text read into the display format's fields, each
    // with as many digits as typed; invalid when the text has not the
    // format's shape or names no real date and time.
    QDateTime epochOf(const QString& text) const;
    QDateTime clamped(const QDateTime& value) const;
    // What the editor stands for now: the text when it is a whole epoch, else the value.
    QDateTime shownEpoch() const;
    // Takes a whole epoch typed outside the range as the nearest covered one.
    void commitTypedEpoch();
};

#endif
