#include "createckdialog.h"
#include "ui_createckdialog.h"

createCKDialog::createCKDialog(QWidget* parent) : QDialog(parent), ui(new Ui::createCKDialog)
{
    ui->setupUi(this);
}

createCKDialog::~createCKDialog()
{
    delete ui;
}

void createCKDialog::sendCKData_slot(SpiceDouble, SpiceDouble, SpiceDouble, SpiceDouble)
{
}

void createCKDialog::saveData_slot()
{
}

void createCKDialog::on_WriteDateButton_clicked()
{
    emit getCKData_signal();
}

void createCKDialog::on_saveCKDataButton_clicked()
{
}

void createCKDialog::on_clearButton_clicked()
{
}
