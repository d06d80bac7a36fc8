#include "observationdatamanagementdbmainwindow.h"
#include "ui_observationdatamanagementdbmainwindow.h"

#include "databasedrawgl.h"
#include "databasework.h"
#include "imagecoverage.h"
#include "kernelpoolhold.h"
#include "observationstore.h"
#include "slotbinding.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSqlError>
#include <QStatusBar>

#include <memory>

namespace {

const QString windowTitleText = QStringLiteral("Observation database");

QString fileNamePart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

ObservationDataManagementDBMainWindow::ObservationDataManagementDBMainWindow(QWidget* parent)
    : QMainWindow(parent), ui(new Ui::ObservationDataManagementDBMainWindow)
{
    ui->setupUi(this);
    bindSlotsByName(this);
    ui->projectsTableWidget->setColumnCount(3);
    ui->projectsTableWidget->setHorizontalHeaderLabels(
        QStringList() << tr("Project") << tr("Instrument") << tr("Version"));
    // The name column names the project's tables: an edited cell would send
    // every later statement to a table that is not there.
    ui->projectsTableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    targetModel = nullptr;
    viewGeometry = ui->targetOpenGLWidget->geometry();

    DatabaseDrawGL* view = ui->targetOpenGLWidget;
    connect(this, SIGNAL(sendTargetModel_signal(DrawTargetModel*)), view,
            SLOT(sendTargetModel_slot(DrawTargetModel*)));
    connect(this, SIGNAL(setSearchRegionMode_signal(bool)), view, SLOT(setSearchRegionMode_slot(bool)));
    connect(this, SIGNAL(sendObservedAreas_signal(QStringList)), view, SLOT(sendObservedAreas_slot(QStringList)));
    connect(view, SIGNAL(getPLAndImageMap_signal()), this, SLOT(getPLAndImageMap_slot()));
    connect(view, SIGNAL(sendResultSearchImage_signal(QStringList)), this,
            SLOT(sendResultSearchImage_slot(QStringList)));
    connect(this, SIGNAL(resetRegion_signal()), view, SLOT(resetRegion_slot()));
    connect(this, SIGNAL(plateMapReady_signal()), view, SLOT(repeatSearch_slot()));

    static int connections = 0;
    connectionName = QStringLiteral("observation-database-%1").arg(++connections);
    projectTableRetry = new QTimer(this);
    projectTableRetry->setSingleShot(true);
    projectTableRetry->setInterval(200);
    connect(projectTableRetry, &QTimer::timeout, this, &ObservationDataManagementDBMainWindow::readProjectTable);

    runner = new DatabaseWorkRunner(this);
    connect(runner, &DatabaseWorkRunner::finished, this, &ObservationDataManagementDBMainWindow::workFinished);
    connect(runner, &DatabaseWorkRunner::cancelled, this, &ObservationDataManagementDBMainWindow::workCancelled);
}

ObservationDataManagementDBMainWindow::~ObservationDataManagementDBMainWindow()
{
    // Work still running is dropped, its writes rolled back (or, once its
    // commit has begun, finished) on a thread of their own: the window goes
    // at once, and its connection once that has ended.
    running = Work::None;
    runner->blockSignals(true);
    std::unique_ptr<DatabaseWork> left = runner->release();
    if (left && left->dropping()) {
        plateLists.forget();
        query = QSqlQuery();
        QSqlDatabase db = database;
        database = QSqlDatabase();
        const QString name = connectionName;
        settleApart(std::move(left), [db, name]() mutable {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        });
    } else {
        left.reset();
        closeDatabase();
    }
    delete ui;
}

void ObservationDataManagementDBMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The GL view's native window is made with the widget's default size
    // before the form places it; on xcb that first size can come back from
    // the window system while the window is still hidden.
    ui->targetOpenGLWidget->setGeometry(viewGeometry);
}

void ObservationDataManagementDBMainWindow::closeDatabase()
{
    plateLists.forget();
    // The connection can go only once no query and no handle uses it.
    query = QSqlQuery();
    if (!database.isValid())
        return;
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}

QString ObservationDataManagementDBMainWindow::fileBusyText(const QString& what)
{
    return tr("The database file is busy: another program is writing to it. %1").arg(what);
}

bool ObservationDataManagementDBMainWindow::reportFileBusy(const QString& what)
{
    if (!database.isOpen() || !sqliteFileBusy(database))
        return false;
    statusBar()->showMessage(fileBusyText(what));
    return true;
}

void ObservationDataManagementDBMainWindow::warn(const QString& title, const QString& text)
{
    // Refusals can come before the window is shown; the box then stands alone.
    QMessageBox::warning(isVisible() ? this : nullptr, title, text, QMessageBox::Ok);
}

bool ObservationDataManagementDBMainWindow::requireIdle(const QString& title)
{
    if (running == Work::None)
        return true;
    warn(title, tr("The database window is still busy (see its progress window). "
                   "Wait for it to finish, or cancel it there, first."));
    return false;
}

void ObservationDataManagementDBMainWindow::startWork(Work kind, std::unique_ptr<DatabaseWork> work,
                                                      const QString& title, bool tryAtOnce)
{
    running = kind;
    // Every control of the window would either wait for the work or change
    // what it works on: the lists, the tables, the view's picks.
    ui->centralwidget->setEnabled(false);
    runner->start(std::move(work), title);
    if (tryAtOnce && runner->isRunning())
        runner->runNow();
}

void ObservationDataManagementDBMainWindow::workFinished(DatabaseWork* work)
{
    const Work kind = running;
    running = Work::None;
    // Before any message: the user may load while one is shown.
    poolHold.reset();
    ui->centralwidget->setEnabled(true);
    if (kind == Work::ReadMap) {
        auto* read = static_cast<MapReadWork*>(work);
        if (!read->error().isEmpty()) {
            warn(tr("Search region"), read->error());
            return;
        }
        plateLists.keep(read->project(), read->map(), read->version());
        if (!answeringPick)
            emit plateMapReady_signal();
    } else if (kind == Work::AddImages) {
        auto* add = static_cast<AddImagesWork*>(work);
        observedTimes = add->times();
        if (add->recordedCount() > 0)
            polygonList = add->lastPlateList();
        const QString project = currentProject();
        if (add->error().isEmpty() && add->hasMap())
            plateLists.keep(project, add->map(), addMapVersion);
        else
            plateLists.forget();
        // The list shows the project's images, the ones just added among them.
        on_projectsTableWidget_clicked(QModelIndex());
        if (!add->error().isEmpty())
            warn(tr("Add images"), tr("No image was added.\n%1").arg(add->error()));
        else if (!add->skipped().isEmpty())
            warn(tr("Add images"),
                 tr("These images were not added:\n%1").arg(add->skipped().join(QLatin1Char('\n'))));
    } else if (kind == Work::Make) {
        plateLists.forget();
        if (!work->error().isEmpty())
            warn(tr("Make"), work->error());
        refreshProjectTable();
    }
}

void ObservationDataManagementDBMainWindow::workCancelled()
{
    running = Work::None;
    poolHold.reset();
    ui->centralwidget->setEnabled(true);
}

bool ObservationDataManagementDBMainWindow::requireDatabase()
{
    if (database.isOpen())
        return true;
    warn(windowTitleText, tr("No database is open. Choose a database file in the main window and open it."));
    return false;
}

QString ObservationDataManagementDBMainWindow::currentProject() const
{
    const QTableWidgetItem* name = ui->projectsTableWidget->item(ui->projectsTableWidget->currentRow(), 0);
    return name ? name->text() : QString();
}

void ObservationDataManagementDBMainWindow::openDBWindow_slot(QString path)
{
    // An empty name would give SQLite's private temporary database, whose
    // projects are lost as soon as the connection goes.
    if (path.trimmed().isEmpty()) {
        warn(tr("Open database"), tr("No database file is chosen. Choose one with \"Set\" first."));
        return;
    }
    if (!requireIdle(tr("Open database")))
        return;

    closeDatabase();
    projectTableRetry->stop();
    projectTableEnsured = false;
    // Nothing shown may come from the file closed: neither the images found
    // nor the plates coloured for them.
    ui->imagesListWidget->clear();
    emit resetRegion_signal();
    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    database.setDatabaseName(path);
    // No busy timeout: SQLite would wait for another program's lock inside
    // the call, on the GUI thread. Work waits on the timer instead.
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    if (!database.open()) {
        warn(tr("Open database"),
             tr("The database file %1 cannot be opened:\n%2").arg(path, database.lastError().text()));
        closeDatabase();
        ui->projectsTableWidget->setRowCount(0);
        return;
    }
    query = QSqlQuery(database);
    show();
    ui->projectsTableWidget->setRowCount(0);
    readProjectTable();
}

void ObservationDataManagementDBMainWindow::readProjectTable()
{
    if (!database.isOpen())
        return;
    // The connection may be a rollback's or a commit's, apart.
    if (running != Work::None) {
        projectTableRetry->start();
        return;
    }
    if (!projectTableEnsured) {
        // A new, empty file is how a user starts: it gets the project table.
        QString error;
        if (!ObservationStore(database).ensureProjectsTable(&error)) {
            if (reportFileBusy(tr("The projects are read once it is free."))) {
                projectTableRetry->start();
                return;
            }
            warn(tr("Open database"), error);
        }
        projectTableEnsured = true;
    }
    refreshProjectTable();
}

void ObservationDataManagementDBMainWindow::refreshProjectTable()
{
    QString error;
    const QVector<ProjectRecord> projects =
        database.isOpen() ? ObservationStore(database).projects(&error) : QVector<ProjectRecord>();
    if (!error.isEmpty() && reportFileBusy(tr("The projects are read once it is free."))) {
        projectTableRetry->start();
        return;
    }
    statusBar()->clearMessage();
    QTableWidget* table = ui->projectsTableWidget;
    table->setRowCount(projects.size());
    for (int k = 0; k < projects.size(); ++k) {
        table->setItem(k, 0, new QTableWidgetItem(projects.at(k).name));
        table->setItem(k, 1, new QTableWidgetItem(fileNamePart(projects.at(k).instrumentKernel)));
        table->setItem(k, 2, new QTableWidgetItem(projects.at(k).version));
    }
    if (!error.isEmpty())
        warn(windowTitleText, error);
}

void ObservationDataManagementDBMainWindow::sendLoadKernels_slot(QStringList paths)
{
    readFiles = paths;
    listUpReadFilesWidget(readFiles);
}

void ObservationDataManagementDBMainWindow::setReadFileToDBWindow_slot(QStringList paths)
{
    readFiles += paths;
    listUpReadFilesWidget(readFiles);
}

void ObservationDataManagementDBMainWindow::listUpReadFilesWidget(QStringList paths)
{
    ui->readFIleListWidget->clear();
    for (const QString& path : qAsConst(paths))
        ui->readFIleListWidget->addItem(fileNamePart(path));
}

void ObservationDataManagementDBMainWindow::on_readFIleListWidget_clicked(QModelIndex)
{
    if (const QListWidgetItem* item = ui->readFIleListWidget->currentItem())
        ui->Instrumentlabel->setText(item->text());
}

void ObservationDataManagementDBMainWindow::on_MakepushButton_clicked()
{
    if (!requireIdle(tr("Make")) || !requireDatabase())
        return;
    // The user names the instrument kernel by clicking it, and the label
    // shows the name; the current entry gives the whole path when it is the
    // one named.
    const QString named = ui->Instrumentlabel->text();
    const QString current = readFiles.value(ui->readFIleListWidget->currentRow());
    const QString picked = fileNamePart(current) == named ? current : named;
    ProjectRecord project;
    QString error;
    if (!projectFromLoadedFiles(readFiles, picked, ui->projectLineEdit->text(), &project, &error)) {
        warn(tr("Make"), error);
        return;
    }
    const QString fault = dskFileFault(project.shapeModel);
    if (!fault.isEmpty()) {
        warn(tr("Make"), fault);
        return;
    }
    // Make reads the plates' normals only: the intercepts' finer index would
    // be a temporary copy of the model made for nothing.
    std::unique_ptr<DskShape> shape(new DskShape(project.shapeModel, DskShape::Index::AsFiled));
    // An unreadable model is refused with its reason; on a DSK of another
    // body no image of the target would record a plate.
    if (!shapeModelsTarget(*shape, emit getTargetName_signal(), &error)) {
        warn(tr("Make"), error);
        return;
    }

    startWork(Work::Make, std::unique_ptr<DatabaseWork>(new MakeProjectWork(database, project, std::move(shape))),
              tr("Make"), false);
}

void ObservationDataManagementDBMainWindow::addImageEntry(const QString& path, const QString& shown)
{
    auto* item = new QListWidgetItem(shown);
    item->setData(Qt::UserRole, path);
    ui->imagesListWidget->addItem(item);
}

void ObservationDataManagementDBMainWindow::on_projectsTableWidget_clicked(QModelIndex)
{
    // Whatever column was clicked, the row's project is the one every later
    // statement works on, so it is the one listed.
    projectName = currentProject();
    ui->imagesListWidget->clear();
    if (projectName.isEmpty() || !database.isOpen())
        return;
    QString error;
    for (const QString& image : ObservationStore(database).imagePaths(projectName, &error))
        addImageEntry(image, fileNamePart(image));
    if (!error.isEmpty() && !reportFileBusy(tr("Choose the project again in a moment to list its images.")))
        warn(windowTitleText, error);
}

void ObservationDataManagementDBMainWindow::on_imagesListWidget_clicked(QModelIndex)
{
    const QListWidgetItem* item = ui->imagesListWidget->currentItem();
    const QString project = currentProject();
    if (!item || project.isEmpty() || !database.isOpen())
        return;
    QStringList plates;
    if (ObservationStore(database).platesOfImage(project, item->data(Qt::UserRole).toString(), &plates))
        emit sendObservedAreas_signal(plates);
    else
        reportFileBusy(tr("Choose the image again in a moment to show its plates."));
}

SpiceInt ObservationDataManagementDBMainWindow::getInstID(QString kernelPath)
{
    return readInstrumentId(kernelPath);
}

bool ObservationDataManagementDBMainWindow::getImageUTC(QString imagePath, QString* error)
{
    QString utc;
    if (!readImageUtc(imagePath, &utc, error))
        return false;
    observedTimes << utc;
    return true;
}

void ObservationDataManagementDBMainWindow::on_AddImagesPushButton_clicked()
{
    if (!requireIdle(tr("Add images")) || !requireDatabase())
        return;
    const QString project = currentProject();
    if (project.isEmpty()) {
        warn(tr("Add images"), tr("No project is chosen. Choose a project in the project table first."));
        return;
    }
    ProjectRecord record;
    bool known = false;
    QString error;
    const QVector<ProjectRecord> projects = ObservationStore(database).projects(&error);
    if (!error.isEmpty()) {
        warn(tr("Add images"), sqliteFileBusy(database) ? fileBusyText(tr("Try again in a moment.")) : error);
        return;
    }
    for (const ProjectRecord& p : projects) {
        if (p.name == project) {
            record = p;
            known = true;
            break;
        }
    }
    if (!known) {
        warn(tr("Add images"), tr("The project %1 is not in the database.").arg(project));
        return;
    }

    const QStringList images = QFileDialog::getOpenFileNames(
        this, tr("Open Kernels or Kernel List Files"), QDir::homePath(), tr("Spice Kernel Files(*.fit *.fits)"));
    if (images.isEmpty())
        return;

    spacecraftName = emit getSCName_signal();
    spacecraftFrame = emit getSCFrame_signal();
    targetName = emit getTargetName_signal();
    bodyFixedFrame = emit getBodyFixed_signal();
    spacecraftId = emit getSCID_singal();
    instrumentId = getInstID(record.instrumentKernel);
    shapeModelPath = record.shapeModel;

    ObservationSetup setup;
    setup.targetName = targetName;
    setup.bodyFixedFrame = bodyFixedFrame;
    setup.spacecraftName = spacecraftName;
    setup.instrumentId = instrumentId;
    // The images go into the kept map as they are recorded, on a copy that
    // replaces it only when the run is committed. A map of another project
    // (or of this one spelt in another case: the same tables) is dropped.
    addMapVersion = ObservationStore(database).dataVersion();
    const bool mapKept = plateLists.holds(project, addMapVersion);
    if (!mapKept)
        plateLists.forget();
    observedTimes.clear();
    poolHold.reset(new KernelPoolHold(tr("the database window is adding images with the loaded data set")));
    startWork(Work::AddImages,
              std::unique_ptr<DatabaseWork>(new AddImagesWork(database, project, images, shapeModelPath, setup,
                                                              mapKept ? &plateLists.map() : nullptr)),
              tr("Add images"), false);
}

void ObservationDataManagementDBMainWindow::on_ReadShapeModel_clicked()
{
    targetModel = emit getTargetModel_signal();
    emit sendTargetModel_signal(targetModel);
}

void ObservationDataManagementDBMainWindow::on_searchRegionPushButton_clicked(bool checked)
{
    if (projectName.isEmpty() || !targetModel)
        return;
    if (!checked) {
        ui->searchRegionPushButton->setCheckable(true);
        emit setSearchRegionMode_signal(false);
    } else {
        ui->searchRegionPushButton->setCheckable(false);
        emit setSearchRegionMode_signal(true);
    }
}

PlateImageMap ObservationDataManagementDBMainWindow::getPLAndImageMap_slot()
{
    const QString project = currentProject();
    if (project.isEmpty() || !database.isOpen() || running != Work::None)
        return {};
    // Another connection (another instance, say) may have recorded images
    // since the map was read: the map is read again, so that a pick never
    // lists less than the file holds.
    if (plateLists.holds(project, ObservationStore(database).dataVersion()))
        return plateLists.map();
    plateLists.forget();
    // A small project's map is there at once; a large one's comes with a
    // progress dialog, and the view searches again when it is ready.
    answeringPick = true;
    startWork(Work::ReadMap, std::unique_ptr<DatabaseWork>(new MapReadWork(database, project)), tr("Search region"),
              true);
    answeringPick = false;
    if (running == Work::None && plateLists.holds(project, ObservationStore(database).dataVersion()))
        return plateLists.map();
    return {};
}

void ObservationDataManagementDBMainWindow::sendResultSearchImage_slot(QStringList images)
{
    ui->imagesListWidget->clear();
    if (images.isEmpty() || images.first() == QLatin1String("none"))
        return;
    for (const QString& image : qAsConst(images))
        addImageEntry(image, image);
}

void ObservationDataManagementDBMainWindow::on_resetRegionButton_clicked()
{
    emit resetRegion_signal();
    ui->imagesListWidget->clear();
}

void ObservationDataManagementDBMainWindow::on_LoadpushButton_clicked()
{
    const QStringList chosen = QFileDialog::getOpenFileNames(
        this, tr("Open Kernels or Kernel List Files"), QDir::homePath(),
        tr("Spice Kernel Files(*.bc *.bsp *.tpc *.bpm *.ti *.TF *.tsc *.tls *.tpc *.txt *.obj *.mtl *.bds)"));
    if (chosen.isEmpty())
        return;
    for (const QString& path : chosen) {
        if (!readFiles.contains(path))
            readFiles << path;
    }
    listUpReadFilesWidget(readFiles);
}

void ObservationDataManagementDBMainWindow::on_UnloadpushButton_clicked()
{
    const int row = ui->readFIleListWidget->currentRow();
    if (row < 0 || row >= readFiles.size())
        return;
    readFiles.removeAt(row);
    listUpReadFilesWidget(readFiles);
}
