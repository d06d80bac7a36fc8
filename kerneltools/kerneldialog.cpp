#include "kerneldialog.h"
#include "ui_kerneldialog.h"

#include <QSignalMapper>

QMap<QString, int> KernelDialog::kernelMap;

KernelDialog::KernelDialog(QWidget* parent) : QDialog(parent), ui(new Ui::KernelDialog)
{
    ui->setupUi(this);
    ui->kerneltableWidget->setColumnWidth(0, 260);
    mapper = new QSignalMapper(ui->kerneltableWidget);
    connect(mapper, SIGNAL(mapped(int)), this, SLOT(kernelLoad(int)));
}

KernelDialog::~KernelDialog()
{
    delete ui;
}

void KernelDialog::setKernel(QStringList list)
{
    kernels = list;
}

void KernelDialog::kernelLoad(int)
{
}

void KernelDialog::on_OKButton_clicked()
{
}
