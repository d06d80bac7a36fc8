#include "statusnote.h"

#include <QEvent>
#include <QStatusBar>

namespace {

// QStatusBar draws its message from this x on, and stops this far short of
// its first permanent widget.
constexpr int messageLeft = 6;
constexpr int messageGap = 2;

} // namespace

StatusNote::StatusNote(QStatusBar* statusBar) : QLabel(statusBar), bar(statusBar)
{
    bar->addPermanentWidget(this);
    bar->installEventFilter(this);
    connect(bar, &QStatusBar::messageChanged, this, [this] { fit(); });
    fit();
}

void StatusNote::setNote(const QString& note)
{
    fullNote = note;
    fit();
}

bool StatusNote::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == bar && event->type() == QEvent::Resize)
        fit();
    return QLabel::eventFilter(watched, event);
}

void StatusNote::moveEvent(QMoveEvent* event)
{
    // The layout keeps the note's right end and moves its left one as the
    // shown text grows or shrinks; the room is known once it has placed it.
    QLabel::moveEvent(event);
    fit();
}

void StatusNote::fit()
{
    QString shown = fullNote;
    const QString message = bar->currentMessage();
    // Placed by the bar's layout once, the note keeps its right end there,
    // shown or hidden; before that there is no room to reckon with.
    if (!message.isEmpty() && x() > 0) {
        const int rightEnd = x() + width();
        const int messageEnd = messageLeft + bar->fontMetrics().horizontalAdvance(message) + messageGap;
        // The label is wider than its text by its margins.
        const int margins = sizeHint().width() - fontMetrics().horizontalAdvance(text());
        const int room = rightEnd - messageEnd - margins;
        // Too little room for a word and the ellipsis: the note stands aside
        // altogether, so that the bar has its whole width for the message.
        const QString ellipsis(QChar(0x2026));
        shown = room < fontMetrics().horizontalAdvance(fullNote.section(' ', 0, 0) + ellipsis)
                    ? QString()
                    : fontMetrics().elidedText(fullNote, Qt::ElideRight, room);
    }
    setToolTip(shown == fullNote ? QString() : fullNote);
    if (shown != text())
        setText(shown);
    setVisible(!shown.isEmpty());
}
