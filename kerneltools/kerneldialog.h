#ifndef KERNELDIALOG_H
#define KERNELDIALOG_H

#include <QDialog>
#include <QMap>
#include <QStringList>

#include "spicetoolkit.h"

class QSignalMapper;

namespace Ui {
class KernelDialog;
}

// A kernel list with a load switch per kernel that remembers the switches
// between showings. No window of the application opens it.
class KernelDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KernelDialog(QWidget* parent = nullptr);
    ~KernelDialog() override;

    void setKernel(QStringList list);

    // Switch states remembered by the last "&Close" of any instance.
    static QMap<QString, int> kernelMap;

signals:
    void setLSKFile_signal(QString);
    void setSCLKFile_signal(QString);
    void setFKFile_signal(QString);

public slots:
    void kernelLoad(int row);

private slots:
    void on_OKButton_clicked();

private:
    Ui::KernelDialog* ui;
    QStringList kernels;
    QSignalMapper* mapper;
};

#endif
