/*
 * Shows the kernels as a table, one row per path, with a shown name, the toolkit's type and a Load
 * box. setKernelList_slot appends each batch and hands frames, leapseconds and clock kernels on
 * through the window's signals. Every Load box reaches kernelLoad through the one shared mapper,
 * which looks the path up in kernelList by row number. So kernelList and the table rows must stay
 * in the same order.
 */
#include "kernelmainwindow.h"
#include "ui_kernelmainwindow.h"

#include <QSignalMapper>

#include "kerneltable.h"

KernelMainWindow::KernelMainWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::KernelMainWindow)
{
    ui->setupUi(this);
    ui->kerneltableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->kerneltableWidget->setSelectionMode(QAbstractItemView::NoSelection);
    ui->kerneltableWidget->setColumnWidth(0, 320);
    ui->kerneltableWidget->setColumnWidth(1, 50);
    ui->kerneltableWidget->setColumnWidth(2, 40);
    // The mapper is parented to the table, so Qt deletes it along with the table.
    loadMapper = new QSignalMapper(ui->kerneltableWidget);
}

KernelMainWindow::~KernelMainWindow()
{
    delete ui;
}

QString KernelMainWindow::shownKernelName(const QString& path)
{
    // "/data/naif/a.bsp" gives "...naif/a.bsp"; a path with no '/' comes back unchanged.
    const QStringList parts = path.split('/');
    if (parts.size() < 2)
        return path;
    return "..." + parts.at(parts.size() - 2) + "/" + parts.last();
}

void KernelMainWindow::setKernelList_slot(QStringList batch)
{
    QTableWidget* table = ui->kerneltableWidget;
    // New rows go after the existing ones, so row first + i matches the path's index in
    // kernelList.
    const int first = table->rowCount();
    table->setRowCount(first + batch.size());
    for (int i = 0; i < batch.size(); ++i) {
        const QString& path = batch.at(i);
        kernelList << path;
        // Checked: the load has already furnished the kernel.
        const QString type = fillKernelRow(table, first + i, path, true, loadMapper);
        announceKernel(this, type, path);
    }
    // The mapper is connected only once; connecting it again on each batch would run kernelLoad
    // once per connection for every toggle.
    if (!batch.isEmpty() && !mapperConnected) {
        connect(loadMapper, SIGNAL(mapped(int)), this, SLOT(kernelLoad(int)));
        mapperConnected = true;
    }
}

void KernelMainWindow::kernelLoad(int row)
{
    // A row that has no entry in kernelList is ignored.
    if (row >= 0 && row < kernelList.size())
        switchKernel(ui->kerneltableWidget, row, kernelList.at(row));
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
