#ifndef SPKSETFILEDIALOG_H
#define SPKSETFILEDIALOG_H

#include <QDialog>
#include <QString>
#include <QStringList>

#include "setupfilelock.h"
#include "spicetoolkit.h"

namespace Ui {
class SPKSetFileDialog;
}

// Editor of the mkspk setup file "./SPKsetFile.txt".
class SPKSetFileDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SPKSetFileDialog(QWidget* parent = nullptr);
    ~SPKSetFileDialog() override;

    void setLSKFile(QString path);
    void setFKFile(QString path);
    void setSPKKenrelAndDataName(QString kernelPath, QString dataFileName);

    // The editor's text and the file the dialog writes.
    QString text() const;
    QString setupFileName() const { return setupFilePath; }
    // The file is written in the working directory by default; tests point it elsewhere.
    void setSetupFileName(const QString& path)
    {
        setupFilePath = path;
        setupLock.setSetupPath(path);
    }
    // Keeps the setup file to the owner's run until releaseSetupFile(): a
    // write while another run holds it is refused (the message says why).
    bool holdSetupFile(QString* error) { return setupLock.acquire(error); }
    void releaseSetupFile() { setupLock.release(); }
    // The spacecraft and centre names that the toolkit could not turn into
    // ids (their ids in the text are stale), spacecraft first.
    QStringList unknownBodies() const;
    // Whether the last write of the setup file succeeded, and why not.
    bool lastWriteSucceeded() const { return lastWriteOk; }
    QString lastWriteMessage() const { return lastWriteError; }

public slots:
    void setSPKParam_slot(QString frame, QString targetName, QString SCName);
    void setSPKParam(QString frame, QString targetName, QString SCName);
    void setLSKFile_slot(QString path);
    void setFKFile_slot(QString path);
    void setInputDataFileName_slot(QString name);
    void SPKTextSettingFile_slot();
    void createSPKSettingFile_slot();

private slots:
    void on_OKButton_clicked();
    void on_CancelButton_clicked();

private:
    Ui::SPKSetFileDialog* ui;
    QString targetName;
    QString frameName;
    QString scName;
    QString inputDataFileName;
    QString outputSPKFileName;
    SpiceInt objectID = 0;
    SpiceInt centerID = 0;
    QString lskFile;
    QString fkFile;
    // Every frames kernel received, in order: the setup file names the one
    // that defines the reference frame.
    QStringList fkFiles;
    QString keptText;
    QString setupFilePath;
    bool objectKnown = false;
    bool centerKnown = false;
    SetupFileLock setupLock;
    bool lastWriteOk = false;
    QString lastWriteError;
};

#endif
