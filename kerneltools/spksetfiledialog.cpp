/*
 * Gathers the pieces of an mkspk setup: body names turned into ids, the leapseconds and frames
 * kernels received, and the input and output file names. SPKTextSettingFile_slot builds the setup
 * text from them into the editor, so the setters must run first. createSPKSettingFile_slot then
 * writes whatever the editor holds, user edits included, to setupFilePath while setupLock is held.
 * keptText is what Cancel puts back.
 */
#include "spksetfiledialog.h"
#include "ui_spksetfiledialog.h"

#include <cstdio>

#include <QTextDocument>

#include "kernelfiles.h"

SPKSetFileDialog::SPKSetFileDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::SPKSetFileDialog), setupFilePath("./SPKsetFile.txt"), setupLock(setupFilePath)
{
    ui->setupUi(this);
}

SPKSetFileDialog::~SPKSetFileDialog()
{
    delete ui;
}

QString SPKSetFileDialog::text() const
{
    return kernelfiles::editorText(ui->SPKSetTextEdit->document()->toRawText());
}

void SPKSetFileDialog::setLSKFile(QString path) { lskFile = path; }
void SPKSetFileDialog::setFKFile(QString path)
{
    fkFile = path;
    // Every frames kernel is kept in order, duplicates included, so a later choice can be made by
    // frame.
    fkFiles << path;
}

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
    // An unknown name leaves the id it had: the toolkit gives no code for it.
    SpiceInt code = 0;
    SpiceBoolean found = SPICEFALSE;
    bodn2c_c(SCName.toUtf8().constData(), &code, &found);
    objectKnown = found == SPICETRUE;
    if (objectKnown)
        objectID = code;
    // found is reset so the target's lookup does not inherit the spacecraft's result.
    found = SPICEFALSE;
    bodn2c_c(target.toUtf8().constData(), &code, &found);
    centerKnown = found == SPICETRUE;
    if (centerKnown)
        centerID = code;
}

QStringList SPKSetFileDialog::unknownBodies() const
{
    QStringList names;
    if (!objectKnown)
        names << scName;
    if (!centerKnown)
        names << targetName;
    return names;
}

void SPKSetFileDialog::setLSKFile_slot(QString path) { setLSKFile(path); }
void SPKSetFileDialog::setFKFile_slot(QString path) { setFKFile(path); }

void SPKSetFileDialog::setInputDataFileName_slot(QString name)
{
    inputDataFileName = name;
    std::printf("inputDataName%s\n", name.toUtf8().constData());
    std::fflush(stdout);
}

void SPKSetFileDialog::SPKTextSettingFile_slot()
{
    // This name is only printed: "/d/orbit.dat" gives "./orbit.txt", since the last three
    // characters are replaced.
    QString diagnostic = "./" + inputDataFileName.split('/').last();
    diagnostic.chop(3);
    diagnostic += "txt";
    std::printf("in set file SPKDataName_slot name: %s\n", diagnostic.toUtf8().constData());
    std::fflush(stdout);

    kernelfiles::SpkSetup setup;
    setup.objectID = objectID;
    setup.scName = scName;
    setup.centerID = centerID;
    setup.targetName = targetName;
    // The frames kernel is chosen from all those received, not simply the last one stored in
    // fkFile.
    setup.fkFile = kernelfiles::frameKernelFor(fkFiles, frameName);
    setup.frameName = frameName;
    setup.lskFile = lskFile;
    setup.inputDataFileName = inputDataFileName;
    setup.outputSPKFileName = outputSPKFileName;
    ui->SPKSetTextEdit->clear();
    ui->SPKSetTextEdit->setPlainText(kernelfiles::setupText(kernelfiles::spkSetupLines(setup)));
}

void SPKSetFileDialog::createSPKSettingFile_slot()
{
    std::printf("call create spk setting file\n");
    std::fflush(stdout);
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

void SPKSetFileDialog::on_OKButton_clicked()
{
    accept();
    // The text at OK becomes what a later Cancel restores.
    keptText = text();
}

void SPKSetFileDialog::on_CancelButton_clicked()
{
    ui->SPKSetTextEdit->clear();
    ui->SPKSetTextEdit->setPlainText(keptText);
    reject();
}
