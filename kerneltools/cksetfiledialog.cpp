#include "cksetfiledialog.h"
#include "ui_cksetfiledialog.h"

#include <QTextDocument>

#include "kernelfiles.h"

CKSetFileDialog::CKSetFileDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::CKSetFileDialog), setupFilePath("./CKsetFile.txt"), setupLock(setupFilePath)
{
    ui->setupUi(this);
}

CKSetFileDialog::~CKSetFileDialog()
{
    delete ui;
}

QString CKSetFileDialog::text() const
{
    return kernelfiles::editorText(ui->CKSetTextEdit->document()->toRawText());
}

void CKSetFileDialog::setCKParam(QString frame, SpiceInt instrumentId)
{
    frameName = frame;
    instrumentID = instrumentId;
}

void CKSetFileDialog::setLSKFile(QString path) { lskFile = path; }
void CKSetFileDialog::setSCLKFile(QString path) { sclkFile = path; }
void CKSetFileDialog::setFKFile(QString path)
{
    fkFile = path;
    fkFiles << path;
}

void CKSetFileDialog::setCKParam_slot(QString frame, SpiceInt instrumentId) { setCKParam(frame, instrumentId); }
void CKSetFileDialog::setLSKFile_slot(QString path) { setLSKFile(path); }
void CKSetFileDialog::setSCLKFile_slot(QString path) { setSCLKFile(path); }
void CKSetFileDialog::setFKFile_slot(QString path) { setFKFile(path); }

bool CKSetFileDialog::holdsConfirmedEdit() const
{
    return confirmedEdit;
}

void CKSetFileDialog::CKTextSettingFile_slot()
{
    // A text the user edited and confirmed with OK is what the file gets.
    // Any other text is built afresh from the values of this moment: a text
    // built before a data set was read would hold no kernels, and one built
    // before another instrument was picked, the wrong instrument.
    if (holdsConfirmedEdit())
        return;
    kernelfiles::CkSetup setup;
    setup.lskFile = lskFile;
    setup.sclkFile = sclkFile;
    setup.fkFile = kernelfiles::frameKernelFor(fkFiles, frameName);
    setup.instrumentID = instrumentID;
    setup.frameName = frameName;
    ui->CKSetTextEdit->clear();
    ui->CKSetTextEdit->setPlainText(kernelfiles::setupText(kernelfiles::ckSetupLines(setup)));
    isTextBuilt = 1;
    builtText = text();
    keptText = builtText;
}

void CKSetFileDialog::createCKSettingFile_slot()
{
    lastWriteError.clear();
    // Written outside a run of the owner, the file is held just for the write.
    const bool heldBefore = setupLock.held();
    lastWriteOk = setupLock.acquire(&lastWriteError)
                  && kernelfiles::writeSetupFile(setupFilePath, text(), &lastWriteError);
    if (!heldBefore)
        setupLock.release();
    if (!lastWriteOk)
        qWarning("%s", qUtf8Printable(lastWriteError));
}

void CKSetFileDialog::on_OKButton_clicked()
{
    isAccepted = 1;
    keptText = text();
    // Until the user confirms another text: a Cancel later drops only what
    // was typed since.
    confirmedEdit = keptText != builtText;
    accept();
}

void CKSetFileDialog::on_CancelButton_clicked()
{
    isAccepted = 0;
    ui->CKSetTextEdit->clear();
    ui->CKSetTextEdit->setPlainText(keptText);
    reject();
}
