#include "utilityoutput.h"

#include <QFont>
#include <QMessageBox>
#include <QTextBrowser>

QTextBrowser* showUtilityOutput(const QByteArray& output, const QPoint& position)
{
    auto* browser = new QTextBrowser();
    // Nothing else holds the window, so closing it is what frees it.
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setObjectName("utilityOutputBrowser");
    browser->setGeometry(position.x(), position.y(), 620, 450);
    QFont font("Times", 15);
    font.setBold(true);
    browser->setFont(font);
    browser->setPlainText(QString::fromUtf8(output));
    browser->show();
    return browser;
}

QMessageBox* showUtilityProblem(QWidget* parent, const QString& title, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box->setObjectName("utilityProblemBox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    return box;
}

QString utilityEndProblem(const QString& utility, int exitCode, QProcess::ExitStatus exitStatus)
{
    if (exitStatus == QProcess::CrashExit)
        return QString("%1 did not finish (it crashed or was stopped); no kernel can be trusted.").arg(utility);
    if (exitCode != 0)
        return QString("%1 ended with exit code %2: the kernel was not made. Its output window says why.")
            .arg(utility)
            .arg(exitCode);
    return QString();
}

QString utilityRunProblem(const QString& utility, const QString& program, QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return QString();
    return QString("%1 could not be started from %2.").arg(utility, program);
}

void stopUtility(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // The window that started it is going away: its slots must not hear the end.
    QObject::disconnect(&process, nullptr, nullptr, nullptr);
    constexpr int graceMs = 5000;
    // A signal before the program is under way would reach only the copy
    // of this process that is about to become it.
    if (process.state() == QProcess::Starting)
        process.waitForStarted(graceMs);
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (process.waitForFinished(graceMs))
        return;
    process.kill();
    process.waitForFinished(30000);
}
