/*
 * Builds warning-box HTML, escaping the title and each line so markup characters show as text.
 */
#include "warninghtml.h"

QString warningHtml(const QString& title, const QStringList& lines)
{
    QString html = QStringLiteral("<h2 align=\"center\">") + title.toHtmlEscaped() + QStringLiteral("</h2>");
    // An empty list yields the heading alone.
    for (const QString& line : lines)
        html += QStringLiteral("<p>") + line.toHtmlEscaped() + QStringLiteral("</p>");
    return html;
}
