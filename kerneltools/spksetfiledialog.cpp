#include "spksetfiledialog.h"
#include "ui_spksetfiledialog.h"

SPKSetFileDialog::SPKSetFileDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::SPKSetFileDialog), setupFilePath("./SPKsetFile.txt")
{
    ui->setupUi(this);
}

SPKSetFileDialog::~SPKSetFileDialog()
{
    delete ui;
}

QString SPKSetFileDialog::text() const
{
    return ui->SPKSetTextEdit->toPlainText();
}

void SPKSetFileDialog::setLSKFile(QString path) { lskFile = path; }
void SPKSetFileDialog::setFKFile(QString path) { fkFile = path; }

void SPKSetFileDialog::setSPKKenrelAndDataName(QString kernelPath, QString dataFileName)
{
    outputSPKFileName = kernelPath;
    inputDataFileName = dataFileName;
}

void SPKSetFileDialog::setSPKParam_slot(QString frame, QString target, QString SCName)
{
    setSPKParam(frame, target, SCName);
}

void SPKSetFileDialog::setSPKParam(QString frame, QString target, QString SCName)
{
    frameName = frame;
    targetName = target;
    scName = SCName;
}

void SPKSetFileDialog::setLSKFile_slot(QString path) { setLSKFile(path); }
void SPKSetFileDialog::setFKFile_slot(QString path) { setFKFile(path); }

void SPKSetFileDialog::setInputDataFileName_slot(QString name)
{
    inputDataFileName = name;
}

void SPKSetFileDialog::SPKTextSettingFile_slot()
{
}

void SPKSetFileDialog::createSPKSettingFile_slot()
{
}

void SPKSetFileDialog::on_OKButton_clicked()
{
    accept();
    keptText = ui->SPKSetTextEdit->toPlainText();
}

void SPKSetFileDialog::on_CancelButton_clicked()
{
    ui->SPKSetTextEdit->clear();
    ui->SPKSetTextEdit->setPlainText(keptText);
    reject();
}
