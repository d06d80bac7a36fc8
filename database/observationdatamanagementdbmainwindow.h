#ifndef OBSERVATIONDATAMANAGEMENTDBMAINWINDOW_H
#define OBSERVATIONDATAMANAGEMENTDBMAINWINDOW_H

#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QRect>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTimer>
#include <QStringList>

#include <memory>

#include "observationstore.h"
#include "spicetoolkit.h"

class DatabaseWork;
class DatabaseWorkRunner;
class DrawTargetModel;
class DskShape;
class KernelPoolHold;

namespace Ui {
class ObservationDataManagementDBMainWindow;
}

// The observation database window: projects of an SQLite file, their images,
// and the region search on the target model.
class ObservationDataManagementDBMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ObservationDataManagementDBMainWindow(QWidget* parent = nullptr);
    ~ObservationDataManagementDBMainWindow() override;

protected:
    void showEvent(QShowEvent* event) override;

signals:
    DrawTargetModel* getTargetModel_signal();
    void sendTargetModel_signal(DrawTargetModel*);
    void setTargetModel_signal();
    void setSearchRegionMode_signal(bool);
    QString getSCName_signal();
    SpiceInt getSCID_singal();
    QString getSCFrame_signal();
    QString getTargetName_signal();
    SpiceInt getTargetID_signal();
    QString getBodyFixed_signal();
    void sendObservedAreas_signal(QStringList);
    void resetRegion_signal();
    // The map a pick asked for was not ready then and is now: the view
    // searches its region again.
    void plateMapReady_signal();

public slots:
    void openDBWindow_slot(QString path);
    void sendLoadKernels_slot(QStringList paths);
    PlateImageMap getPLAndImageMap_slot();
    void sendResultSearchImage_slot(QStringList images);
    void setReadFileToDBWindow_slot(QStringList paths);

private slots:
    void on_readFIleListWidget_clicked(QModelIndex index);
    void on_MakepushButton_clicked();
    void on_projectsTableWidget_clicked(QModelIndex index);
    void on_imagesListWidget_clicked(QModelIndex index);
    void on_AddImagesPushButton_clicked();
    void on_ReadShapeModel_clicked();
    void on_searchRegionPushButton_clicked(bool checked);
    void on_resetRegionButton_clicked();
    void on_LoadpushButton_clicked();
    void on_UnloadpushButton_clicked();

private:
    // What runs in the window's long work, if anything.
    enum class Work { None, AddImages, ReadMap, Make };
    // Starts long work, the window's controls disabled until it ends.
    void startWork(Work kind, std::unique_ptr<DatabaseWork> work, const QString& title, bool tryAtOnce);
    void workFinished(DatabaseWork* work);
    void workCancelled();
    // False, after telling the user, while long work runs.
    bool requireIdle(const QString& title);
    void closeDatabase();
    // Makes sure of the project table and lists it; while another program
    // writes the file, says so and tries again on the timer.
    void readProjectTable();
    // What the window says while another program holds the file, then
    // `what` the user can do.
    static QString fileBusyText(const QString& what);
    // True, after saying so in the status bar, when the last statement
    // failed because another program holds the file.
    bool reportFileBusy(const QString& what);
    // False, after telling the user, when no database is open.
    bool requireDatabase();
    // The project of the project table's current row (its name column);
    // empty when no row is current.
    QString currentProject() const;
    void refreshProjectTable();
    void listUpReadFilesWidget(QStringList paths);
    // The image list shows file names or full paths; every entry keeps its
    // full path, by which the image is looked up.
    void addImageEntry(const QString& path, const QString& shown);
    void warn(const QString& title, const QString& text);

    // Add images, one image at a time.
    SpiceInt getInstID(QString kernelPath);
    bool getImageUTC(QString imagePath, QString* error);

    DrawTargetModel* targetModel = nullptr;
    QStringList observedTimes;
    QString spacecraftName;
    QString spacecraftFrame;
    QString targetName;
    QString bodyFixedFrame;
    SpiceInt spacecraftId = 0;
    SpiceInt instrumentId = 0;
    QString shapeModelPath;
    QString polygonList;
    QString projectName;
    Ui::ObservationDataManagementDBMainWindow* ui;
    QSqlQuery query;
    QSqlDatabase database;
    QStringList readFiles;
    // Where the form puts the region-search view (see openDBWindow_slot).
    QRect viewGeometry;
    // The region search's plate lists, kept from one pick to the next and
    // brought up to date by Add images; read again after a Make or an Open.
    PlateImageListCache plateLists;
    DatabaseWorkRunner* runner = nullptr;
    // Taken by Add images for its run: every image is placed with the data
    // set in force at the click, so no road loads or unloads kernels meanwhile.
    std::unique_ptr<KernelPoolHold> poolHold;
    // Every window has a connection of its own: one that goes while its
    // rollback still runs apart keeps its name until that has ended.
    QString connectionName;
    QTimer* projectTableRetry = nullptr;
    bool projectTableEnsured = false;
    Work running = Work::None;
    // True while a pick's own map read runs in the pick: its answer goes
    // back as the pick's, with no second search.
    bool answeringPick = false;
    // The data version the kept map was read at, when Add images adds to it.
    qint64 addMapVersion = -1;
};

#endif
