#include "observationdatamanagementdbmainwindow.h"
#include "ui_observationdatamanagementdbmainwindow.h"

#include "databasedrawgl.h"

ObservationDataManagementDBMainWindow::ObservationDataManagementDBMainWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::ObservationDataManagementDBMainWindow)
{
    ui->setupUi(this);
    ui->projectsTableWidget->setColumnCount(3);
    ui->projectsTableWidget->setHorizontalHeaderLabels(
        QStringList() << tr("Project") << tr("Instrument") << tr("Version"));
    targetModel = nullptr;

    DatabaseDrawGL* view = ui->targetOpenGLWidget;
    connect(this, SIGNAL(sendTargetModel_signal(DrawTargetModel*)), view,
            SLOT(sendTargetModel_slot(DrawTargetModel*)));
    connect(this, SIGNAL(setSearchRegionMode_signal(bool)), view, SLOT(setSearchRegionMode_slot(bool)));
    connect(this, SIGNAL(sendObservedAreas_signal(QStringList)), view, SLOT(sendObservedAreas_slot(QStringList)));
    connect(view, SIGNAL(getPLAndImageMap_signal()), this, SLOT(getPLAndImageMap_slot()));
    connect(view, SIGNAL(sendResultSearchImage_signal(QStringList)), this,
            SLOT(sendResultSearchImage_slot(QStringList)));
    connect(this, SIGNAL(resetRegion_signal()), view, SLOT(resetRegion_slot()));
}

ObservationDataManagementDBMainWindow::~ObservationDataManagementDBMainWindow()
{
    delete ui;
}

// The database behaviour of the slots below is not built yet.
void ObservationDataManagementDBMainWindow::openDBWindow_slot(QString) {}
void ObservationDataManagementDBMainWindow::sendLoadKernels_slot(QStringList) {}

QMap<int, QString> ObservationDataManagementDBMainWindow::getPLAndImageMap_slot()
{
    return {};
}

void ObservationDataManagementDBMainWindow::sendResultSearchImage_slot(QStringList) {}
void ObservationDataManagementDBMainWindow::setReadFileToDBWindow_slot(QStringList) {}
void ObservationDataManagementDBMainWindow::on_readFIleListWidget_clicked(QModelIndex) {}
void ObservationDataManagementDBMainWindow::on_MakepushButton_clicked() {}
void ObservationDataManagementDBMainWindow::on_projectsTableWidget_clicked(QModelIndex) {}
void ObservationDataManagementDBMainWindow::on_imagesListWidget_clicked(QModelIndex) {}
void ObservationDataManagementDBMainWindow::on_AddImagesPushButton_clicked() {}
void ObservationDataManagementDBMainWindow::on_ReadShapeModel_clicked() {}
void ObservationDataManagementDBMainWindow::on_searchRegionPushButton_clicked(bool) {}
void ObservationDataManagementDBMainWindow::on_resetRegionButton_clicked() {}
void ObservationDataManagementDBMainWindow::on_LoadpushButton_clicked() {}
void ObservationDataManagementDBMainWindow::on_UnloadpushButton_clicked() {}
