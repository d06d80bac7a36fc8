// The database window on its own, driven as a user drives it: opening a
// database file, making projects from the loaded files, choosing a project
// and an image, and the region search on a small model whose plates lie at
// pixels the test places them on.
#include "databasedrawgl.h"
#include "drawTargetModel.h"
#include "kernelpoolhold.h"
#include "observationdatamanagementdbmainwindow.h"
#include "observationstore.h"

#include "../support/hayabusadata.h"
#include "../support/modalanswerer.h"
#include "../support/qtappsuite.h"
#include "../support/sqlreadback.h"
#include "../support/widgetclicks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <memory>
#include <numeric>

namespace {

QString dataFile(const char* relative) { return QString::fromStdString(hayabusa::dataPath(relative)); }

void clickCell(QTableWidget* table, int row, int column)
{
    QTableWidgetItem* item = table->item(row, column);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(item).center());
}

QStringList listTexts(QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

class DatabaseWindow : public QtAppSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        amicaIk = writeText("amica.ti", "\\begindata\n  INS-130102_FOCAL_LENGTH = 0.1208\n"
                                        "  NAIF_INSTRUMENT_ID = -130102\n");
        nirsIk = writeText("nirs.ti", "\\begindata\n  NAIF_INSTRUMENT_ID = -130200\n");
        window = std::make_unique<ObservationDataManagementDBMainWindow>();
        window->resize(1071, 732);
        // What the main window answers: the target of the loaded data set.
        QObject::connect(window.get(), &ObservationDataManagementDBMainWindow::getTargetName_signal,
                         [this] { return target; });
    }

    QString writeText(const QString& name, const QByteArray& text)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }

    // Opens a new file in the window and shows the window.
    QString openNewDatabase(const QString& name = "observations.db")
    {
        const QString path = dir.filePath(name);
        window->openDBWindow_slot(path);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return path;
    }

    // Make, as the user does it: pick an entry of the loaded files, type a
    // name, press the button.
    void make(int pickedRow, const QString& name)
    {
        auto* files = child<QListWidget>(window.get(), "readFIleListWidget");
        if (pickedRow >= 0)
            clickListEntry(files, pickedRow);
        child<QLineEdit>(window.get(), "projectLineEdit")->setText(name);
        QTest::mouseClick(child<QPushButton>(window.get(), "MakepushButton"), Qt::LeftButton);
        waitUntilIdle();
    }

    // Long work runs with the window's controls disabled; the user waits
    // for them to come back.
    void waitUntilIdle()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return window->centralWidget()->isEnabled(); }, 60000));
    }

    QTemporaryDir dir;
    QString target = "PHOBOS";
    QString amicaIk;
    QString nirsIk;
    const QString lsk = dataFile(hayabusa::lsk);
    const QString phobosDsk = dataFile(hayabusa::phobosDsk);
    std::unique_ptr<ObservationDataManagementDBMainWindow> window;
    ModalAnswerer answerer;
};

TEST_F(DatabaseWindow, EmptyPathIsRefusedAndANewFileGetsItsProjectTable)
{
    window->openDBWindow_slot("");
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages.first().contains("No database file")) << qPrintable(answerer.messages.first());
    EXPECT_FALSE(window->isVisible());
    const QString unreachable = dir.filePath("no/such/folder/observations.db");
    window->openDBWindow_slot(unreachable);
    ASSERT_EQ(answerer.messages.size(), 2);
    EXPECT_TRUE(answerer.messages.last().contains("cannot be opened")) << qPrintable(answerer.messages.last());
    EXPECT_FALSE(QFile::exists(unreachable));

    // Nothing is open, so Make has nowhere to write and says so.
    window->sendLoadKernels_slot({amicaIk, phobosDsk});
    make(0, "early");
    ASSERT_EQ(answerer.messages.size(), 3);
    EXPECT_TRUE(answerer.messages.last().contains("No database is open")) << qPrintable(answerer.messages.last());

    const QString path = openNewDatabase();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(answerer.messages.size(), 3) << qPrintable(answerer.messages.join("\n"));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(child<QTableWidget>(window.get(), "projectsTableWidget")->rowCount(), 0);

    SqlReadBack db(path);
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(db.rows("PRAGMA table_info(\"Projects\")").size(), 5);
    const QStringList columns = [&db] {
        QStringList names;
        for (const QVariantList& row : db.rows("PRAGMA table_info(\"Projects\")"))
            names << row.value(1).toString();
        return names;
    }();
    EXPECT_EQ(columns, (QStringList{"ProjectName", "InstrumentKernel", "ShapeModel", "Version", "KernelFiles"}));
}

TEST_F(DatabaseWindow, MakeRecordsThePickedKernelAndRefusesWhatItCannotMake)
{
    const QString path = openNewDatabase();
    // The AMICA kernel is picked while the NIRS kernel stands later in the list.
    window->sendLoadKernels_slot({lsk, amicaIk, nirsIk, phobosDsk});
    auto* files = child<QListWidget>(window.get(), "readFIleListWidget");
    EXPECT_EQ(listTexts(files), (QStringList{"naif0012.tls", "amica.ti", "nirs.ti", "phobos_lores.bds"}));

    const QString hostile = "x'); DROP TABLE Projects;--";
    make(1, hostile);
    EXPECT_EQ(child<QLabel>(window.get(), "Instrumentlabel")->text(), "amica.ti");
    EXPECT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));

    {
        SqlReadBack db(path);
        const QVector<QVariantList> projects = db.rows("SELECT * FROM Projects");
        ASSERT_EQ(projects.size(), 1);
        EXPECT_EQ(projects[0], (QVariantList{hostile, amicaIk, phobosDsk, "1.00", lsk + ","}));
        // The DSK's 840 plates, numbered from 1, none covered yet.
        EXPECT_EQ(db.rows("SELECT COUNT(*), MIN(PolygonID), MAX(PolygonID) FROM \"" + hostile + "\"").value(0),
                  (QVariantList{840, 1, 840}));
        EXPECT_EQ(db.column("SELECT DISTINCT ImageList FROM \"" + hostile + "\""), QStringList{"NULL"});
        EXPECT_EQ(db.column("SELECT COUNT(*) FROM \"" + hostile + "Images\""), QStringList{"0"});
    }
    auto* table = child<QTableWidget>(window.get(), "projectsTableWidget");
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), hostile);
    EXPECT_EQ(table->item(0, 1)->text(), "amica.ti");
    EXPECT_EQ(table->item(0, 2)->text(), "1.00");

    // What Make refuses, each with a message and without a trace in the file.
    struct Refusal
    {
        const char* what;
        QStringList loaded;
        int picked;
        QString name;
        QString newTable;
        QString target = "PHOBOS";
        QStringList named; // what the message must name
    };
    const Refusal refusals[] = {
        {"a name already used", {lsk, amicaIk, nirsIk, phobosDsk}, 2, hostile, QString(), "PHOBOS",
         {"project \"" + hostile + "\""}},
        {"a name used in another case", {lsk, amicaIk, nirsIk, phobosDsk}, 2, "X'); drop table projects;--",
         QString(), "PHOBOS", {"project \"" + hostile + "\""}},
        {"a pick that is no instrument kernel", {lsk, amicaIk, phobosDsk}, 2, "shape", "shape", "PHOBOS", {"ti"}},
        {"no pick at all", {lsk, amicaIk, phobosDsk}, -1, "nopick", "nopick", "PHOBOS", {"ti"}},
        {"no DSK loaded", {lsk, amicaIk, nirsIk}, 1, "noshape", "noshape", "PHOBOS", {"DSK"}},
        {"a DSK that cannot be read", {amicaIk, lsk + "_missing.bds"}, 0, "broken", "broken", "PHOBOS",
         {"_missing.bds"}},
        {"a DSK of another body than the target", {amicaIk, phobosDsk}, 0, "elsewhere", "elsewhere", "ITOKAWA",
         {"phobos_lores.bds", "PHOBOS (401)", "ITOKAWA (2025143)"}},
        {"no target known", {amicaIk, phobosDsk}, 0, "untargeted", "untargeted", "",
         {"no target", "PHOBOS (401)"}},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        const int before = answerer.messages.size();
        target = r.target;
        window->sendLoadKernels_slot(r.loaded);
        make(r.picked, r.name);
        ASSERT_EQ(answerer.messages.size(), before + 1) << qPrintable(answerer.messages.join("\n"));
        for (const QString& named : r.named)
            EXPECT_TRUE(answerer.messages.last().contains(named))
                << qPrintable(named + " in " + answerer.messages.last());
        SqlReadBack db(path);
        EXPECT_EQ(db.column("SELECT COUNT(*) FROM Projects"), QStringList{"1"});
        EXPECT_EQ(db.column("SELECT COUNT(*) FROM \"" + hostile + "\""), QStringList{"840"});
        if (!r.newTable.isEmpty()) {
            EXPECT_TRUE(db.rows("SELECT name FROM sqlite_master WHERE name = '" + r.newTable + "'").isEmpty());
        }
        EXPECT_EQ(table->rowCount(), 1);
    }

    // Without a typed name the project is named after the picked kernel.
    target = "PHOBOS";
    window->sendLoadKernels_slot({lsk, amicaIk, nirsIk, phobosDsk});
    make(2, "");
    EXPECT_EQ(child<QLabel>(window.get(), "Instrumentlabel")->text(), "nirs.ti");
    SqlReadBack db(path);
    EXPECT_EQ(db.rows("SELECT ProjectName, InstrumentKernel FROM Projects WHERE ProjectName = 'nirs.ti'"),
              (QVector<QVariantList>{{"nirs.ti", nirsIk}}));
    EXPECT_EQ(db.column("SELECT COUNT(*) FROM \"nirs.ti\""), QStringList{"840"});
    EXPECT_EQ(table->rowCount(), 2);

    // The files sent again leave no entry current; the label still names the pick.
    window->sendLoadKernels_slot({lsk, amicaIk, nirsIk, phobosDsk});
    make(-1, "again");
    EXPECT_EQ(db.rows("SELECT InstrumentKernel FROM Projects WHERE ProjectName = 'again'"),
              (QVector<QVariantList>{{nirsIk}}));
    EXPECT_EQ(table->rowCount(), 3);
}

// Points the temporary folder elsewhere for the life of the object.
class TemporaryFolder
{
public:
    explicit TemporaryFolder(const QString& folder) : old(qgetenv("TMPDIR")), had(qEnvironmentVariableIsSet("TMPDIR"))
    {
        QDir().mkpath(folder);
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TemporaryFolder()
    {
        if (had)
            qputenv("TMPDIR", old);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray old;
    bool had;
};

TEST_F(DatabaseWindow, MakeWritesWithTheControlsWaitingAndCopiesNoModel)
{
    openNewDatabase();
    window->sendLoadKernels_slot({amicaIk, phobosDsk});
    const QString temp = dir.filePath("temporary");
    {
        TemporaryFolder folder(temp);
        // Looked at on every turn of the event loop while Make runs.
        QStringList inTemp;
        bool makeEnabled = false;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (window->centralWidget()->isEnabled())
                return;
            inTemp << QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            makeEnabled = makeEnabled || child<QPushButton>(window.get(), "MakepushButton")->isEnabled();
        });
        sampler.start(0);
        make(0, "alpha");
        sampler.stop();
        EXPECT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
        EXPECT_FALSE(makeEnabled);
        // Make reads the normals alone: no temporary copy of the model is made.
        EXPECT_TRUE(inTemp.isEmpty()) << qPrintable(inTemp.join(" "));
        EXPECT_EQ(child<QTableWidget>(window.get(), "projectsTableWidget")->rowCount(), 1);
        // Its progress window goes with it.
        EXPECT_TRUE(QTest::qWaitFor([this] { return window->findChildren<QProgressDialog*>().isEmpty(); }, 5000));

        // A refused Make starts nothing.
        make(0, "alpha");
        EXPECT_EQ(answerer.messages.size(), 1);
        EXPECT_TRUE(window->findChildren<QProgressDialog*>().isEmpty());
    }
    EXPECT_TRUE(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(DatabaseWindow, TheCurrentRowNamesTheProjectAndImagesAreFoundByPath)
{
    const QString path = openNewDatabase();
    window->sendLoadKernels_slot({amicaIk, phobosDsk});
    make(0, "alpha");
    make(0, "beta \"quoted\"");
    {
        // Images as Add images records them, written here by hand.
        SqlReadBack db(path);
        db.rows("INSERT INTO \"alphaImages\" VALUES ('/data/a1.fits', '7', '2005-10-13T19:03:00')");
        db.rows("INSERT INTO \"beta \"\"quoted\"\"Images\" VALUES ('/data/b1.fits', '1,2,3', '2005-10-13T19:03:00')");
        db.rows("INSERT INTO \"beta \"\"quoted\"\"Images\" VALUES ('/data/b2.fits', '5,840', '2005-10-13T19:13:30')");
        ASSERT_EQ(db.column("SELECT COUNT(*) FROM \"beta \"\"quoted\"\"Images\""), QStringList{"2"});
    }
    auto* table = child<QTableWidget>(window.get(), "projectsTableWidget");
    auto* images = child<QListWidget>(window.get(), "imagesListWidget");
    ASSERT_EQ(table->rowCount(), 2);
    const int betaRow = table->item(0, 0)->text() == "alpha" ? 1 : 0;

    // A click on the instrument column chooses that row's project.
    clickCell(table, betaRow, 1);
    EXPECT_EQ(listTexts(images), (QStringList{"b1.fits", "b2.fits"}));

    QSignalSpy observed(window.get(), &ObservationDataManagementDBMainWindow::sendObservedAreas_signal);
    clickListEntry(images, 1);
    ASSERT_EQ(observed.size(), 1);
    EXPECT_EQ(observed.takeFirst().at(0).toStringList(), (QStringList{"5", "840"}));

    // A region-search result lists full paths in its own order; a click
    // shows the plates of the image clicked, not of the table's row.
    window->sendResultSearchImage_slot({"/data/b2.fits", "/data/b1.fits"});
    EXPECT_EQ(listTexts(images), (QStringList{"/data/b2.fits", "/data/b1.fits"}));
    clickListEntry(images, 0);
    ASSERT_EQ(observed.size(), 1);
    EXPECT_EQ(observed.takeFirst().at(0).toStringList(), (QStringList{"5", "840"}));
    clickListEntry(images, 1);
    ASSERT_EQ(observed.size(), 1);
    EXPECT_EQ(observed.takeFirst().at(0).toStringList(), (QStringList{"1", "2", "3"}));

    // The other project, chosen by its version cell.
    clickCell(table, 1 - betaRow, 2);
    EXPECT_EQ(listTexts(images), QStringList{"a1.fits"});
    clickListEntry(images, 0);
    ASSERT_EQ(observed.size(), 1);
    EXPECT_EQ(observed.takeFirst().at(0).toStringList(), QStringList{"7"});

    // A "none" result or an empty one leaves the list empty.
    window->sendResultSearchImage_slot({"none", "/data/b1.fits"});
    EXPECT_EQ(images->count(), 0);
    EXPECT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
}

TEST_F(DatabaseWindow, AddImagesNeedsAProjectAndItsShape)
{
    const QString path = openNewDatabase();
    window->sendLoadKernels_slot({amicaIk, phobosDsk});
    make(0, "alpha");
    // The freshly listed table has no current row yet.
    auto* table = child<QTableWidget>(window.get(), "projectsTableWidget");
    table->setCurrentItem(nullptr);
    const QString image = writeText("image.fits", "not read");
    answerer.chooseFiles({image});
    QTest::mouseClick(child<QPushButton>(window.get(), "AddImagesPushButton"), Qt::LeftButton);
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages.first().contains("No project is chosen")) << qPrintable(answerer.messages.first());
    EXPECT_TRUE(answerer.fileDialogs.isEmpty());

    // With the project chosen but its DSK gone, no image is placed on it.
    const QString gone = dir.filePath("gone.bds");
    {
        SqlReadBack db(path);
        db.rows("UPDATE Projects SET ShapeModel = '" + gone + "'");
    }
    clickCell(table, 0, 0);
    answerer.chooseFiles({image});
    QTest::mouseClick(child<QPushButton>(window.get(), "AddImagesPushButton"), Qt::LeftButton);
    waitUntilIdle();
    ASSERT_EQ(answerer.fileDialogs.size(), 1);
    ASSERT_EQ(answerer.messages.size(), 2);
    EXPECT_TRUE(answerer.messages.last().contains("No image was added")) << qPrintable(answerer.messages.last());
    EXPECT_TRUE(answerer.messages.last().contains(gone)) << qPrintable(answerer.messages.last());
    SqlReadBack db(path);
    EXPECT_EQ(db.column("SELECT COUNT(*) FROM \"alphaImages\""), QStringList{"0"});
    EXPECT_EQ(db.column("SELECT DISTINCT ImageList FROM alpha"), QStringList{"NULL"});
}

TEST_F(DatabaseWindow, AddImagesHoldsTheKernelPoolUntilItsRunEnds)
{
    const QString path = openNewDatabase();
    window->sendLoadKernels_slot({amicaIk, phobosDsk});
    make(0, "alpha");
    make(0, "gone");
    {
        SqlReadBack db(path);
        db.rows("UPDATE Projects SET ShapeModel = '" + dir.filePath("gone.bds") + "' WHERE ProjectName = 'gone'");
    }
    // An image without a time: the run goes through to its end, adding nothing.
    const QString image = writeText("image.fits", "not read");

    // What the pool's hold said whenever a message box was up: the user may
    // load kernels from the main window while one is.
    QStringList refusalsUnderBoxes;
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, [&refusalsUnderBoxes] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible())
                refusalsUnderBoxes << kernelPoolRefusal();
    });
    boxWatch.start(0);

    struct End
    {
        const char* how;
        const char* project;
        std::function<void()> end;
        int messages; // message boxes the end shows
    };
    const End ends[] = {
        {"finished", "alpha", [this] { waitUntilIdle(); }, 1},
        {"failed", "gone", [this] { waitUntilIdle(); }, 1},
        {"cancelled", "alpha",
         [this] {
             // Its Cancel, before the dialog has had time to show.
             auto* progress = window->findChild<QProgressDialog*>();
             ASSERT_NE(progress, nullptr);
             auto* cancel = progress->findChild<QPushButton*>();
             ASSERT_NE(cancel, nullptr);
             cancel->click();
             waitUntilIdle();
         },
         0},
        {"window closed", "alpha", [this] { window.reset(); }, 0},
    };
    for (const End& e : ends) {
        SCOPED_TRACE(e.how);
        const int before = answerer.messages.size();
        auto* table = child<QTableWidget>(window.get(), "projectsTableWidget");
        const QList<QTableWidgetItem*> row = table->findItems(e.project, Qt::MatchExactly);
        ASSERT_EQ(row.size(), 1);
        clickCell(table, row.first()->row(), 0);
        ASSERT_TRUE(kernelPoolRefusal().isEmpty());
        answerer.chooseFiles({image});
        QTest::mouseClick(child<QPushButton>(window.get(), "AddImagesPushButton"), Qt::LeftButton);
        ASSERT_FALSE(window->centralWidget()->isEnabled());
        EXPECT_TRUE(kernelPoolRefusal().contains("the database window is adding images with the loaded data set"))
            << qPrintable(kernelPoolRefusal());
        e.end();
        EXPECT_TRUE(kernelPoolRefusal().isEmpty()) << qPrintable(kernelPoolRefusal());
        EXPECT_EQ(answerer.messages.size(), before + e.messages) << qPrintable(answerer.messages.join("\n"));
    }
    boxWatch.stop();
    EXPECT_EQ(refusalsUnderBoxes.size(), refusalsUnderBoxes.count(QString()))
        << qPrintable(refusalsUnderBoxes.join("\n"));
    EXPECT_FALSE(refusalsUnderBoxes.isEmpty());
}

// The view looks from (0, 0, 1) at the origin with a 30-degree field over
// its 420 x 420 pixels. A widget pixel (y downward) and a depth z give the
// model point that shows there.
QVector4D pointAt(double px, double py, double z)
{
    const double halfSize = 210.0;
    const double tanHalf = std::tan(15.0 * M_PI / 180.0);
    const double x = (px / halfSize - 1.0) * tanHalf * (1.0 - z);
    const double y = ((2 * halfSize - py) / halfSize - 1.0) * tanHalf * (1.0 - z);
    return QVector4D(float(x), float(y), float(z), 0.0f);
}

// Three plates facing the eye: 1 a large one at the back, 2 a smaller one in
// front of its middle, 3 apart on its own. Corners in widget pixels,
// counter-clockwise on the screen.
void buildSmallModel(Model& m)
{
    struct Plate
    {
        double corners[3][2];
        double z;
    };
    const Plate plates[] = {
        {{{110, 310}, {310, 310}, {210, 110}}, -0.1},
        {{{170, 250}, {250, 250}, {210, 170}}, 0.1},
        {{{330, 100}, {400, 100}, {365, 40}}, 0.0},
    };
    for (const Plate& p : plates) {
        for (const auto& c : p.corners) {
            m.vertices << pointAt(c[0], c[1], p.z);
            m.normals << QVector3D(0, 0, 1);
        }
    }
    m.vertexNum = m.vertices.size();
    m.polygonNum = m.vertexNum / 3;
    m.defaultColor = QVector4D(0.5f, 0.5f, 0.5f, 0.0f);
}

TEST_F(DatabaseWindow, SearchRegionWaitsForAProjectAndAModelThenAlternates)
{
    const QString path = openNewDatabase();
    window->sendLoadKernels_slot({amicaIk, phobosDsk});
    make(0, "alpha");
    DrawTargetModel target;
    buildSmallModel(target.model);
    QObject::connect(window.get(), &ObservationDataManagementDBMainWindow::getTargetModel_signal,
                     [&target] { return &target; });
    QSignalSpy mode(window.get(), &ObservationDataManagementDBMainWindow::setSearchRegionMode_signal);
    auto* search = child<QPushButton>(window.get(), "searchRegionPushButton");

    QTest::mouseClick(search, Qt::LeftButton);
    clickCell(child<QTableWidget>(window.get(), "projectsTableWidget"), 0, 0);
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_TRUE(mode.isEmpty());

    QTest::mouseClick(child<QPushButton>(window.get(), "ReadShapeModel"), Qt::LeftButton);
    for (bool expected : {false, true, false, true}) {
        QTest::mouseClick(search, Qt::LeftButton);
        ASSERT_EQ(mode.size(), 1);
        EXPECT_EQ(mode.takeFirst().at(0).toBool(), expected);
        EXPECT_FALSE(search->isChecked());
    }

    // The view asks the window for the chosen project's plate lists.
    {
        SqlReadBack db(path);
        db.rows("UPDATE alpha SET ImageList = '/i/a.fits,' WHERE PolygonID = 2");
    }
    // A copy of the file whose project of the same name lists another image.
    const QString other = dir.filePath("other.db");
    ASSERT_TRUE(QFile::copy(path, other));
    {
        SqlReadBack db(other);
        db.rows("UPDATE alpha SET ImageList = '/i/z.fits,' WHERE PolygonID = 2");
    }
    auto* images = child<QListWidget>(window.get(), "imagesListWidget");
    auto* view = child<DatabaseDrawGL>(window.get(), "targetOpenGLWidget");
    // A pick whose map must be read first answers once it is read, the
    // window's controls coming back: the user waits for that.
    auto pick = [this, view] {
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(210, 210));
        waitUntilIdle();
    };
    pick();
    EXPECT_EQ(listTexts(images), QStringList{"/i/a.fits"});

    // Another connection to the file (another instance of the program)
    // records an image over the same plate: the next pick lists it.
    {
        SqlReadBack db(path);
        db.rows("INSERT INTO \"alphaImages\" VALUES ('/i/b.fits', '2', '2005-10-13T19:03:00')");
        db.rows("UPDATE alpha SET ImageList = ImageList || '/i/b.fits,' WHERE PolygonID = 2");
    }
    pick();
    EXPECT_EQ(listTexts(images), (QStringList{"/i/a.fits", "/i/b.fits"}));
    QTest::mouseClick(child<QPushButton>(window.get(), "resetRegionButton"), Qt::LeftButton);
    EXPECT_EQ(images->count(), 0);

    // The other file, opened after a pick: nothing found in the first one
    // stays shown, neither the images nor the picked plate.
    pick();
    ASSERT_EQ(images->count(), 2);
    EXPECT_GT(QColor(view->grabFrameBuffer().pixel(210, 210)).blue(), 200);
    window->openDBWindow_slot(other);
    EXPECT_EQ(images->count(), 0);
    const QColor afterOpen(view->grabFrameBuffer().pixel(210, 210));
    EXPECT_EQ(afterOpen.red(), afterOpen.blue()) << qPrintable(afterOpen.name());
    clickCell(child<QTableWidget>(window.get(), "projectsTableWidget"), 0, 0);
    pick();
    EXPECT_EQ(listTexts(images), QStringList{"/i/z.fits"});
    EXPECT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
}

class RegionView : public DatabaseWindow
{
};

TEST_F(RegionView, PicksTheNearestPlateAndAMissChangesNothing)
{
    DatabaseDrawGL view;
    view.resize(420, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QMap<int, QString> lists = {{1, "NULL"}, {2, "/i/a.fits,/i/b.fits,"}, {3, "/i/b.fits,/i/c.fits,"}};
    QObject::connect(&view, &DatabaseDrawGL::getPLAndImageMap_signal,
                     [&lists] { return PlateImageMap::fromLists(lists); });
    QStringList shown;
    QObject::connect(&view, &DatabaseDrawGL::sendResultSearchImage_signal, [&shown](QStringList l) { shown = l; });

    // Before a model is handed over nothing is drawn and nothing picked.
    view.setSearchRegionMode_slot(true);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(210, 210));
    EXPECT_TRUE(shown.isEmpty());

    DrawTargetModel target;
    buildSmallModel(target.model);
    view.sendTargetModel_slot(&target);
    auto colourAt = [&view](int x, int y) { return QColor(view.grabFrameBuffer().pixel(x, y)); };
    const QColor grey = colourAt(210, 210);
    EXPECT_EQ(grey.red(), grey.blue());
    EXPECT_GT(grey.red(), 60);
    EXPECT_EQ(QColor(view.grabFrameBuffer().pixel(30, 400)), QColor(Qt::black));

    // Plate 2 stands in front of plate 1 at the centre.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(210, 210));
    EXPECT_EQ(shown, (QStringList{"/i/a.fits", "/i/b.fits"}));
    const QColor picked = colourAt(210, 210);
    EXPECT_GT(picked.blue(), 200);
    EXPECT_LT(picked.red(), 40);
    EXPECT_EQ(colourAt(140, 300), grey);

    // Plate 3 adds its images after plate 2's, each image once.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(365, 80));
    const QStringList both = {"/i/a.fits", "/i/b.fits", "/i/c.fits"};
    EXPECT_EQ(shown, both);

    // A click on the background changes nothing, and later picks still list.
    shown.clear();
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(30, 400));
    EXPECT_TRUE(shown.isEmpty());
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(365, 80));
    EXPECT_EQ(shown, both);

    // Neither a drag nor the wheel moves the camera in search mode: the
    // plates stay where they were picked.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
    QMouseEvent drag(QEvent::MouseMove, QPoint(100, 400), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drag);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(100, 400));
    QWheelEvent wheel(QPointF(210, 210), QPointF(210, 210), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_GT(colourAt(210, 210).blue(), 200);
    EXPECT_GT(colourAt(365, 80).blue(), 200);

    // Reset region empties the region; plate 1 alone is covered by no image.
    view.resetRegion_slot();
    EXPECT_EQ(colourAt(210, 210), grey);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(140, 300));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_GT(colourAt(140, 300).blue(), 200);

    // An image's plates turn red; texts that are no plate of the model are ignored.
    view.sendObservedAreas_slot({"", "0", "2", "4", "x"});
    const QColor red = colourAt(210, 210);
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.blue(), 40);
    EXPECT_EQ(colourAt(365, 80), grey);

    // Outside search mode the wheel moves the eye back: plate 3 leaves its pixel.
    view.setSearchRegionMode_slot(false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_EQ(colourAt(365, 80), QColor(Qt::black));
}

TEST_F(RegionView, ADragOutsideSearchModeTurnsTheModelAboutX)
{
    DatabaseDrawGL view;
    view.resize(420, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    DrawTargetModel target;
    buildSmallModel(target.model);
    view.sendTargetModel_slot(&target);

    // Where the bottom edge of plate 1 (row 310, depth -0.1) shows once the
    // model is turned about x: a drag over the whole height is half a turn.
    const double dragged = 42;
    const double turn = 180.0 * dragged / 420 * M_PI / 180;
    const QVector4D edge = pointAt(210, 310, -0.1);
    const double y = edge.y() * std::cos(turn) - edge.z() * std::sin(turn);
    const double z = edge.y() * std::sin(turn) + edge.z() * std::cos(turn);
    const int row = int(std::lround(210 - 210 * y / ((1 - z) * std::tan(15.0 * M_PI / 180))));
    ASSERT_LT(row, 300);

    auto colourAt = [&view](int x, int y) { return QColor(view.grabFrameBuffer().pixel(x, y)); };
    ASSERT_NE(colourAt(210, 300), QColor(Qt::black));
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 100));
    QMouseEvent drag(QEvent::MouseMove, QPoint(50, 100 + int(dragged)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drag);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(50, 100 + int(dragged)));
    // The turned plate is lit a little less squarely, but still grey.
    const QColor inside = colourAt(210, row - 4);
    EXPECT_TRUE(inside.red() == inside.blue() && inside.red() > 60) << qPrintable(inside.name());
    EXPECT_EQ(colourAt(210, row + 4), QColor(Qt::black));
}

TEST(SelectionHits, TheNearestRecordWins)
{
    // Records: name count, minimum depth, maximum depth, name.
    const GLuint tie[] = {1, 500, 900, 7, 1, 300, 950, 8, 1, 300, 400, 9};
    EXPECT_EQ(nearestSelectionHit(3, tie), 8u);
    // Depths are unsigned words: the largest is the farthest.
    const GLuint far[] = {1, 0xFFFFFFF0u, 0xFFFFFFFFu, 4, 1, 0x7FFFFFFFu, 0x80000000u, 5};
    EXPECT_EQ(nearestSelectionHit(2, far), 5u);
    EXPECT_EQ(nearestSelectionHit(1, far), 4u);
    // No hit, and records that overflowed the buffer, pick nothing.
    EXPECT_EQ(nearestSelectionHit(0, far), 0u);
    EXPECT_EQ(nearestSelectionHit(-1, far), 0u);
}

TEST(SelectionHits, ImagesOfPickedPlatesInPickOrderEachOnce)
{
    const QMap<int, QString> lists = {
        {1, "NULL"}, {2, "/a.fits,/b.fits,"}, {3, "/b.fits,/c.fits,"}, {4, "/d.fits,"}};
    struct Case
    {
        QVector<int> plates;
        QStringList images;
    };
    const Case cases[] = {
        {{3, 2}, {"/b.fits", "/c.fits", "/a.fits"}},
        {{2, 3, 2}, {"/a.fits", "/b.fits", "/c.fits"}},
        {{1}, {}},
        {{1, 9}, {}},
        {{9, 4}, {"/d.fits"}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlateImageMap::fromLists(lists).imagesCovering(c.plates), c.images);
}

} // namespace
