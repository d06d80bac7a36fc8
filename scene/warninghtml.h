#ifndef WARNINGHTML_H
#define WARNINGHTML_H

#include <QString>
#include <QStringList>

// The HTML text of the application's warning boxes: a centred level-2
// heading with the title, then one paragraph per line.
QString warningHtml(const QString& title, const QStringList& lines);

#endif
