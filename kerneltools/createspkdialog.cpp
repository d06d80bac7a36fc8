/*
 * Collects epoch-tagged positions sent through sendSPKData_slot in its editor and, once the user
 * picks a file, writes the editor text there through kernelfiles and announces the path with
 * sendSPKDataName_signal.
 */
#include "createspkdialog.h"
#include "ui_createspkdialog.h"

#include <QFileDialog>
#include <QMessageBox>

#include "kernelfiles.h"

createSPKDialog::createSPKDialog(QWidget* parent) : QDialog(parent), ui(new Ui::createSPKDialog)
{
    ui->setupUi(this);
}

createSPKDialog::~createSPKDialog()
{
    delete ui;
}

void createSPKDialog::sendSPKData_slot(SpiceDouble et, SpiceDouble x, SpiceDouble y, SpiceDouble z)
{
    // Lines are appended in the order they arrive, with no check against epochs already in the
    // editor.
    ui->SPKtextEdit->append(kernelfiles::editorLine(et, x, y, z));
}

bool createSPKDialog::saveDataTo(const QString& path, QString* error)
{
    // The path is kept even when the write below then fails.
    fileName = path;
    if (!kernelfiles::writeTextFile(path, ui->SPKtextEdit->toPlainText(), error))
        return false;
    // Only a completed write announces the path.
    emit sendSPKDataName_signal(path);
    return true;
}

void createSPKDialog::saveSPKData_slot()
{
}

void createSPKDialog::on_WriteDateButton_clicked()
{
    emit getSPKData_signal();
}

void createSPKDialog::on_saveSPKDataButton_clicked()
{
    const QString path = QFileDialog::getSaveFileName(this, "Save SPK data file", ".", "Text File(*.txt)");
    if (path.isEmpty())
        return;
    QString error;
    if (!saveDataTo(path, &error))
        QMessageBox::warning(this, "Save SPK data file", error);
}

void createSPKDialog::on_clearButton_clicked()
{
}
