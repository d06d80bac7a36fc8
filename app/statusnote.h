#ifndef STATUSNOTE_H
#define STATUSNOTE_H

#include <QLabel>
#include <QRect>

class QStatusBar;

// A standing note at the right end of a status bar (what the shown epoch
// lacks, say), beside the bar's passing messages. The message comes first:
// it names a file to act on, and the bar draws it only in the room its
// permanent widgets leave. While one shows, the note takes what room is left
// and ends in an ellipsis, its whole text in the tool tip, or stands aside
// when not even its first word fits; without a message it shows in full.
// Without a note it takes no room at all.
//
// The bar draws its message clipped, cut mid-word with nothing to say so;
// a message wider than its room is drawn here instead, cut where an
// ellipsis shows, its whole text in the bar's tool tip. The message itself
// (currentMessage()) stays whole.
class StatusNote : public QLabel
{
    Q_OBJECT

public:
    // Joins the bar's permanent widgets.
    explicit StatusNote(QStatusBar* bar);

    void setNote(const QString& note);
    QString note() const { return fullNote; }
    // The bar's message as it is drawn: whole, or cut with an ellipsis.
    QString shownMessage() const;
    // Where the bar draws its message.
    QRect messageRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void fit();
    // The tool tip follows whether the message is cut.
    void fitMessage();
    // Draws the bar with its message cut; false when it needs no cut.
    bool paintCutMessage();

    QStatusBar* bar;
    QString fullNote;
};

#endif
