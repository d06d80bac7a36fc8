#ifndef CREATECKDIALOG_H
#define CREATECKDIALOG_H

#include <QDialog>
#include <QString>

#include "spicetoolkit.h"

namespace Ui {
class createCKDialog;
}

// Collects time-tagged attitude angles and saves them as a text file of
// quaternions. No window of the application opens it.
class createCKDialog : public QDialog
{
    Q_OBJECT

public:
    explicit createCKDialog(QWidget* parent = nullptr);
    ~createCKDialog() override;

    // What "&Save Data" does once the file is chosen. False, with the reason
    // in `error`, when nothing was written.
    bool saveDataTo(const QString& path, QString* error = nullptr);

signals:
    void getCKData_signal();
    void sendCKDataName_signal(QString);

public slots:
    void sendCKData_slot(SpiceDouble et, SpiceDouble angle3, SpiceDouble angle2, SpiceDouble angle1);
    void saveData_slot();

private slots:
    void on_WriteDateButton_clicked();
    void on_saveCKDataButton_clicked();
    void on_clearButton_clicked();

private:
    Ui::createCKDialog* ui;
    QString fileName;
};

#endif
