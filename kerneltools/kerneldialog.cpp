#include "kerneldialog.h"
#include "ui_kerneldialog.h"

#include <QCheckBox>
#include <QSignalMapper>

#include <cstdio>

#include "kerneltable.h"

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
    QTableWidget* table = ui->kerneltableWidget;
    table->setRowCount(kernels.size());
    for (int i = 0; i < kernels.size(); ++i) {
        const QString& path = kernels.at(i);
        // Only the first rows, as many as there are remembered paths, take a
        // remembered state; looking a path up remembers it as off.
        const bool on = i < kernelMap.size() ? kernelMap[path] != 0 : true;
        const QString type = fillKernelRow(table, i, path, on, mapper);
        announceKernel(this, type, path);
    }
}

void KernelDialog::kernelLoad(int row)
{
    if (row < 0 || row >= kernels.size())
        return;
    const KernelSwitch done = switchKernel(ui->kerneltableWidget, row, kernels.at(row));
    if (done == KernelSwitch::Nothing || done == KernelSwitch::Refused)
        return;
    std::printf("Kernel %s is %s\n", kernels.at(row).toUtf8().constData(),
                done == KernelSwitch::Loaded ? "loaded" : "unloaded");
    std::fflush(stdout);
}

void KernelDialog::on_OKButton_clicked()
{
    QTableWidget* table = ui->kerneltableWidget;
    QMap<QString, int> states;
    for (int row = 0; row < table->rowCount() && row < kernels.size(); ++row) {
        auto* box = qobject_cast<QCheckBox*>(table->cellWidget(row, 2));
        if (box && !states.contains(kernels.at(row)))
            states.insert(kernels.at(row), box->isChecked() ? 1 : 0);
    }
    // A table emptied by an earlier Close holds no switches: what was
    // remembered then still stands.
    if (!states.isEmpty() || kernels.isEmpty())
        kernelMap = states;
    table->clear();
}
