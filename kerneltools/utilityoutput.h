#ifndef UTILITYOUTPUT_H
#define UTILITYOUTPUT_H

#include <QByteArray>
#include <QPoint>

class QTextBrowser;

// Shows one chunk of a utility's standard output in a window of its own.
QTextBrowser* showUtilityOutput(const QByteArray& output, const QPoint& position);

#endif
