#include "kernelmainwindow.h"
#include "ui_kernelmainwindow.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QSignalMapper>

#include "kernelfiles.h"

KernelMainWindow::KernelMainWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::KernelMainWindow)
{
    ui->setupUi(this);
    ui->kerneltableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->kerneltableWidget->setSelectionMode(QAbstractItemView::NoSelection);
    ui->kerneltableWidget->setColumnWidth(0, 320);
    ui->kerneltableWidget->setColumnWidth(1, 50);
    ui->kerneltableWidget->setColumnWidth(2, 40);
    loadMapper = new QSignalMapper(ui->kerneltableWidget);
}

KernelMainWindow::~KernelMainWindow()
{
    delete ui;
}

QString KernelMainWindow::shownKernelName(const QString& path)
{
    const QStringList parts = path.split('/');
    if (parts.size() < 2)
        return path;
    return "..." + parts.at(parts.size() - 2) + "/" + parts.last();
}

void KernelMainWindow::setKernelList_slot(QStringList batch)
{
    QTableWidget* table = ui->kerneltableWidget;
    const int first = table->rowCount();
    table->setRowCount(first + batch.size());
    for (int i = 0; i < batch.size(); ++i) {
        const QString& path = batch.at(i);
        const int row = first + i;
        kernelList << path;
        const QString type = kernelfiles::kernelFileType(path);
        table->setItem(row, 0, new QTableWidgetItem(shownKernelName(path)));
        table->setItem(row, 1, new QTableWidgetItem(type));
        auto* box = new QCheckBox();
        // Checked before it is connected: the load has already furnished the kernel.
        box->setChecked(true);
        table->setCellWidget(row, 2, box);
        connect(box, SIGNAL(toggled(bool)), loadMapper, SLOT(map()));
        loadMapper->setMapping(box, row);
        if (type == "FK")
            emit setFKFile_signal(path);
        else if (type == "LSK")
            emit setLSKFile_signal(path);
        else if (type == "SCLK")
            emit setSCLKFile_signal(path);
    }
    if (!batch.isEmpty() && !mapperConnected) {
        connect(loadMapper, SIGNAL(mapped(int)), this, SLOT(kernelLoad(int)));
        mapperConnected = true;
    }
}

void KernelMainWindow::kernelLoad(int row)
{
    if (row < 0 || row >= kernelList.size())
        return;
    auto* box = qobject_cast<QCheckBox*>(ui->kerneltableWidget->cellWidget(row, 2));
    if (!box)
        return;
    const QByteArray path = kernelList.at(row).toUtf8();
    // The toolkit would list a file that is not there as loaded.
    if (box->isChecked() && QFileInfo(kernelList.at(row)).isFile())
        furnsh_c(path.constData());
    else if (!box->isChecked())
        unload_c(path.constData());
}

void KernelMainWindow::on_CloseButton_clicked()
{
    close();
}

void KernelMainWindow::on_action_Breif_triggered()
{
}

void KernelMainWindow::on_actionDelete_Kernel_triggered()
{
}
