#include "createspkdialog.h"
#include "ui_createspkdialog.h"

createSPKDialog::createSPKDialog(QWidget* parent) : QDialog(parent), ui(new Ui::createSPKDialog)
{
    ui->setupUi(this);
}

createSPKDialog::~createSPKDialog()
{
    delete ui;
}

void createSPKDialog::sendSPKData_slot(SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble)
{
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
}

void createSPKDialog::on_clearButton_clicked()
{
}
