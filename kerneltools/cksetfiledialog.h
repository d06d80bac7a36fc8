#ifndef CKSETFILEDIALOG_H
#define CKSETFILEDIALOG_H

#include <QDialog>
#include <QString>
#include <QStringList>

#include "setupfilelock.h"
#include "spicetoolkit.h"

namespace Ui {
class CKSetFileDialog;
}

// Editor of the msopck setup file "./CKsetFile.txt". Each build request makes
// the text from the values received so far, unless the user has edited the
// text and confirmed it with OK: then that text is what the file receives.
class CKSetFileDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CKSetFileDialog(QWidget* parent = nullptr);
    ~CKSetFileDialog() override;

    void setCKParam(QString frame, SpiceInt instrumentId);
    void setLSKFile(QString path);
    void setSCLKFile(QString path);
    void setFKFile(QString path);

    QString text() const;
    SpiceInt instrumentId() const { return instrumentID; }
    // Whether the text is one the user edited and confirmed with OK, which
    // builds leave as it is until another text is confirmed (Cancel keeps it).
    bool holdsConfirmedEdit() const;
    QString setupFileName() const { return setupFilePath; }
    void setSetupFileName(const QString& path)
    {
        setupFilePath = path;
        setupLock.setSetupPath(path);
    }
    // Keeps the setup file to the owner's run until releaseSetupFile(): a
    // write while another run holds it is refused (the message says why).
    bool holdSetupFile(QString* error) { return setupLock.acquire(error); }
    void releaseSetupFile() { setupLock.release(); }
    bool lastWriteSucceeded() const { return lastWriteOk; }
    QString lastWriteMessage() const { return lastWriteError; }

public slots:
    void setCKParam_slot(QString frame, SpiceInt instrumentId);
    void setLSKFile_slot(QString path);
    void setSCLKFile_slot(QString path);
    void setFKFile_slot(QString path);
    void CKTextSettingFile_slot();
    void createCKSettingFile_slot();

private slots:
    void on_OKButton_clicked();
    void on_CancelButton_clicked();

private:
    Ui::CKSetFileDialog* ui;
    int isTextBuilt = 0;
    int isAccepted = 0;
    QString frameName;
    SpiceInt instrumentID = 0;
    QString lskFile;
    QString sclkFile;
    QString fkFile;
    // Every frames kernel received, in order: the setup file names the one
    // that defines the reference frame.
    QStringList fkFiles;
    QString keptText;
    // The text of the last build, to tell a confirmed edit from a confirmed build.
    QString builtText;
    bool confirmedEdit = false;
    QString setupFilePath;
    SetupFileLock setupLock;
    bool lastWriteOk = false;
    QString lastWriteError;
};

#endif
