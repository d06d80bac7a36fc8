/*
 * Keeps a table of the instruments the observation view registers, with a check box per row that
 * turns that instrument's footprint on or off. Rows are only appended here. A QSignalMapper maps
 * each box to the row index it was given when added. drawFootprintCheck_slot reads the name in
 * column 0 and the box's state to emit the footprint signal.
 */
#include "instrumentonscmainwindow.h"
#include "ui_instrumentonscmainwindow.h"

#include <QCheckBox>
#include <QSignalMapper>
#include <QTableWidgetItem>

instrumentonSCMainWindow::instrumentonSCMainWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::instrumentonSCMainWindow)
{
    ui->setupUi(this);
    ui->instmentTableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->instmentTableWidget->setSelectionMode(QAbstractItemView::NoSelection);
    // The mapper is a child of the table and is deleted with it.
    mapper = new QSignalMapper(ui->instmentTableWidget);
    connect(mapper, SIGNAL(mapped(int)), this, SLOT(drawFootprintCheck_slot(int)));
    const int widths[] = {170, 90, 95, 70, 95, 90};
    for (int c = 0; c < 6; ++c)
        ui->instmentTableWidget->setColumnWidth(c, widths[c]);
}

instrumentonSCMainWindow::~instrumentonSCMainWindow()
{
    delete ui;
}

void instrumentonSCMainWindow::setInstrumentsParameters_slot(QString name, QString id, QString type,
                                                             QString fovAngle, QString colorName, QColor)
{
    QTableWidget* table = ui->instmentTableWidget;
    const QString texts[] = {name, id, type, fovAngle, colorName};
    // The old row count is the new row's index, and that index is what the mapper hands back for
    // this row's box.
    const int row = table->rowCount();
    table->setRowCount(row + 1);
    auto* box = new QCheckBox();
    box->setChecked(true);
    for (int c = 0; c < 5; ++c)
        table->setItem(row, c, new QTableWidgetItem(texts[c]));
    table->setCellWidget(row, 5, box);
    // Connected after setChecked(true), so filling the row emits no footprint signal; each later
    // toggle in either direction reaches drawFootprintCheck_slot.
    connect(box, SIGNAL(toggled(bool)), mapper, SLOT(map()));
    mapper->setMapping(box, row);
}

void instrumentonSCMainWindow::drawFootprintCheck_slot(int row)
{
    auto* box = qobject_cast<QCheckBox*>(ui->instmentTableWidget->cellWidget(row, 5));
    const QTableWidgetItem* nameItem = ui->instmentTableWidget->item(row, 0);
    // A row without a box or a name item sends nothing.
    if (!box || !nameItem)
        return;
    emit setIsDrawFootprint_signal(nameItem->text(), box->isChecked() ? 1 : 0);
}

void instrumentonSCMainWindow::on_pushButton_clicked()
{
    close();
}
