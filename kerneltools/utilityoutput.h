#ifndef UTILITYOUTPUT_H
#define UTILITYOUTPUT_H

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QString>

class QMessageBox;
class QTextBrowser;
class QWidget;

// Shows one chunk of a utility's standard output in a window of its own.
QTextBrowser* showUtilityOutput(const QByteArray& output, const QPoint& position);

// Tells the user, without stopping the event loop, what went wrong with a
// kernel-making run.
QMessageBox* showUtilityProblem(QWidget* parent, const QString& title, const QString& text);

// The user's words for a utility's end; empty when it ended well.
QString utilityEndProblem(const QString& utility, int exitCode, QProcess::ExitStatus exitStatus);
// The user's words for a utility that could not be run; empty for errors
// that its end reports anyway.
QString utilityRunProblem(const QString& utility, const QString& program, QProcess::ProcessError error);

// Ends a utility still running: first asked to stop (SIGTERM), so that it
// removes the kernel it was writing, and killed only when it has not ended
// after a grace period. For a window that goes away: the process's signals
// are disconnected first.
void stopUtility(QProcess& process);

#endif
