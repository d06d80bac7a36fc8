#ifndef CREATESPKDIALOG_H
#define CREATESPKDIALOG_H

#include <QDialog>
#include <QString>

#include "spicetoolkit.h"

namespace Ui {
class createSPKDialog;
}

// Collects time-tagged positions and saves them as a text file. No window of
// the application opens it.
class createSPKDialog : public QDialog
{
    Q_OBJECT

public:
    explicit createSPKDialog(QWidget* parent = nullptr);
    ~createSPKDialog() override;

    // What "&Save Data" does once the file is chosen. False, with the reason
    // in `error`, when nothing was written.
    bool saveDataTo(const QString& path, QString* error = nullptr);

signals:
    void getSPKData_signal();
    void sendSPKDataName_signal(QString);

public slots:
    void sendSPKData_slot(SpiceDouble et, SpiceDouble x, SpiceDouble y, SpiceDouble z);
    void saveSPKData_slot();

private slots:
    void on_WriteDateButton_clicked();
    void on_saveSPKDataButton_clicked();
    void on_clearButton_clicked();

private:
    Ui::createSPKDialog* ui;
    QString fileName;
};

#endif
