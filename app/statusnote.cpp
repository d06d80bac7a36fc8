#include "statusnote.h"

#include <QEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace {

// QStatusBar draws its message from this x on, and stops this far short of
// its first permanent widget.
constexpr int messageLeft = 6;
constexpr int messageGap = 2;
// With no permanent widget shown, it stops this far short of its right end.
constexpr int messageRightMargin = 12;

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

QRect StatusNote::messageRect() const
{
    // As the bar reckons it: from its left margin to its size grip or its
    // first shown permanent widget (while a message shows, no other widget
    // of the bar shows), else to its right margin.
    int right = bar->width() - messageRightMargin;
    for (QWidget* w : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible() || w->isWindow())
            continue;
        right = std::min(right, qobject_cast<QSizeGrip*>(w) ? w->x() : w->x() - messageGap);
    }
    return QRect(messageLeft, 0, std::max(0, right - messageLeft), bar->height());
}

QString StatusNote::shownMessage() const
{
    const QString message = bar->currentMessage();
    const int room = messageRect().width();
    if (bar->fontMetrics().horizontalAdvance(message) <= room)
        return message;
    return bar->fontMetrics().elidedText(message, Qt::ElideRight, room);
}

void StatusNote::fitMessage()
{
    const QString message = bar->currentMessage();
    bar->setToolTip(shownMessage() == message ? QString() : message);
    bar->update();
}

bool StatusNote::paintCutMessage()
{
    const QString message = bar->currentMessage();
    const QString shown = shownMessage();
    if (message.isEmpty() || shown == message)
        return false;
    // What the bar paints, with the message cut.
    QPainter painter(bar);
    QStyleOption panel;
    panel.initFrom(bar);
    bar->style()->drawPrimitive(QStyle::PE_PanelStatusBar, &panel, &painter, bar);
    for (QWidget* w : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible() || w->isWindow() || qobject_cast<QSizeGrip*>(w))
            continue;
        QStyleOption frame(0);
        frame.rect = w->geometry().adjusted(-2, -1, 2, 1);
        frame.palette = bar->palette();
        frame.state = QStyle::State_None;
        bar->style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &painter, w);
    }
    painter.setPen(bar->palette().windowText().color());
    painter.drawText(messageRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    return true;
}

bool StatusNote::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == bar && event->type() == QEvent::Paint && paintCutMessage())
        return true;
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
    // The note's room is the message's: the message is fitted with it,
    // whatever called for the fit.
    fitMessage();
}
