#ifndef KERNELMAINWINDOW_H
#define KERNELMAINWINDOW_H

#include <QMainWindow>
#include <QStringList>

#include "spicetoolkit.h"

class QSignalMapper;

namespace Ui {
class KernelMainWindow;
}

// The list of every kernel read into the toolkit, one row per kernel, with a
// Load box that loads or unloads it.
class KernelMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit KernelMainWindow(QWidget* parent = nullptr);
    ~KernelMainWindow() override;

    // Text shown for a kernel path: "..." + parent folder + "/" + file name.
    static QString shownKernelName(const QString& path);

signals:
    void setLSKFile_signal(QString);
    void setSCLKFile_signal(QString);
    void setFKFile_signal(QString);

public slots:
    void setKernelList_slot(QStringList);
    void kernelLoad(int);

private slots:
    void on_CloseButton_clicked();
    void on_action_Breif_triggered();
    void on_actionDelete_Kernel_triggered();

private:
    Ui::KernelMainWindow* ui;
    QSignalMapper* loadMapper;
    QStringList kernelList;
    bool mapperConnected = false;
};

#endif
