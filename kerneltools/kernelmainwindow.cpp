#include "kernelmainwindow.h"
#include "ui_kernelmainwindow.h"

#include <QSignalMapper>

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

void KernelMainWindow::setKernelList_slot(QStringList)
{
}

void KernelMainWindow::kernelLoad(int)
{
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
