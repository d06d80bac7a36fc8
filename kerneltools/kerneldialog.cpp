#include "kerneldialog.h"
#include "ui_kerneldialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QSignalMapper>

#include <cstdio>

#include "kernelfiles.h"
#include "kernelmainwindow.h"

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
        const QString type = kernelfiles::kernelFileType(path);
        table->setItem(i, 0, new QTableWidgetItem(KernelMainWindow::shownKernelName(path)));
        table->setItem(i, 1, new QTableWidgetItem(type));
        auto* box = new QCheckBox();
        // Only the first rows, as many as there are remembered paths, take a
        // remembered state; looking a path up remembers it as off.
        box->setChecked(i < kernelMap.size() ? kernelMap[path] != 0 : true);
        table->setCellWidget(i, 2, box);
        connect(box, SIGNAL(toggled(bool)), mapper, SLOT(map()));
        mapper->setMapping(box, i);
        if (type == "FK")
            emit setFKFile_signal(path);
        else if (type == "LSK")
            emit setLSKFile_signal(path);
        else if (type == "SCLK")
            emit setSCLKFile_signal(path);
    }
}

void KernelDialog::kernelLoad(int row)
{
    if (row < 0 || row >= kernels.size())
        return;
    auto* box = qobject_cast<QCheckBox*>(ui->kerneltableWidget->cellWidget(row, 2));
    if (!box)
        return;
    const QByteArray path = kernels.at(row).toUtf8();
    if (box->isChecked()) {
        // The toolkit would list a file that is not there as loaded.
        if (QFileInfo(kernels.at(row)).isFile())
            furnsh_c(path.constData());
        std::printf("Kernel %s is loaded\n", path.constData());
    } else {
        unload_c(path.constData());
        std::printf("Kernel %s is unloaded\n", path.constData());
    }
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
