/*
 * Collects attitude lines, a time and three angles each, in an editor. It turns them into
 * quaternion lines through kernelfiles, writes them as a CK data file and emits the path once the
 * file is written.
 */
#include "createckdialog.h"
#include "ui_createckdialog.h"

#include <QFileDialog>
#include <QMessageBox>

#include "kernelfiles.h"

createCKDialog::createCKDialog(QWidget* parent) : QDialog(parent), ui(new Ui::createCKDialog)
{
    ui->setupUi(this);
}

createCKDialog::~createCKDialog()
{
    delete ui;
}

void createCKDialog::sendCKData_slot(SpiceDouble et, SpiceDouble angle3, SpiceDouble angle2, SpiceDouble angle1)
{
    // Each attitude received adds one line at the end of the editor text.
    ui->CKtextEdit->append(kernelfiles::editorLine(et, angle3, angle2, angle1));
}

bool createCKDialog::saveDataTo(const QString& path, QString* error)
{
    QStringList refused;
    const QStringList lines = kernelfiles::eulerQuaternionLines(ui->CKtextEdit->toPlainText(), &refused);
    // A file with some attitudes silently missing would pass for a whole one.
    if (!refused.isEmpty()) {
        if (error)
            *error = kernelfiles::refusedLinesMessage(refused);
        return false;
    }
    fileName = path;
    if (!kernelfiles::writeTextFile(path, kernelfiles::dataText(lines), error))
        return false;
    // Reached only when the write succeeded, so listeners never get the name of a file that
    // failed.
    emit sendCKDataName_signal(path);
    return true;
}

void createCKDialog::saveData_slot()
{
}

void createCKDialog::on_WriteDateButton_clicked()
{
    // Only emits the request; this handler writes no line itself.
    emit getCKData_signal();
}

void createCKDialog::on_saveCKDataButton_clicked()
{
    const QString path = QFileDialog::getSaveFileName(this, "Save CK data file", ".", "Text File(*.txt)");
    // An empty path means the save dialog was cancelled, so nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    if (!saveDataTo(path, &error))
        QMessageBox::warning(this, "Save CK data file", error);
}

void createCKDialog::on_clearButton_clicked()
{
}
