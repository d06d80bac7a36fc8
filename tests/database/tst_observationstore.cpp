// The observation store over a real SQLite file: the schema a new file gets,
// projects made from written and real DSKs, image coverage recorded in the
// list formats, the refusals, and names that would break unquoted SQL. Every
// check reads the file back with plain SQL on a connection of its own.
#include "imagecoverage.h"
#include "observationstore.h"
#include "spicetoolkit.h"

#include "../support/hayabusadata.h"
#include "../support/testdsk.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Google Test prints a QStringList in failure messages through this overload, with entries joined
// by "; " so that paths holding commas stay readable.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join("; ").toStdString() << ']'; }

namespace {

// Each test gets a fresh temporary folder, a new SQLite file with two named connections to it, and
// a four-plate DSK written on the spot.
class StoreTest : public ::testing::Test
{
protected:
    // The order matters. The temporary folder must exist before the file path is built, and both
    // connections must be registered before the store takes "store" and before the helpers take
    // "check".
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // erract_c takes a non-const char array. With the error action set to IGNORE, a CSPICE
        // error does not abort the test process.
        char action[] = "IGNORE";
        erract_c("SET", 0, action);
        file = dir.path() + "/observations.sqlite";
        {
            // The local QSqlDatabase handles go out of their scopes at once, so the only live copy
            // of the "store" connection is the one the store holds, and TearDown can remove both
            // names.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "store");
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
        }
        {
            // A second connection on the same file lets the tests see only what the store has
            // written to the file, not anything left pending on its own connection.
            QSqlDatabase check = QSqlDatabase::addDatabase("QSQLITE", "check");
            check.setDatabaseName(file);
            ASSERT_TRUE(check.open());
        }
        store = std::make_unique<ObservationStore>(QSqlDatabase::database("store"));

        // Four plates: a square of two in z = 0 seen from above, and two in
        // x = 2 seen along +x. Plate 1's normal is +z, plate 3's +x.
        testdsk::Mesh mesh;
        // Plates index these vertices from 1. Plate 1 is (0,0,0), (1,0,0), (1,1,0); its edges
        // (1,0,0) and (1,1,0) give the cross product (0,0,1). Plate 3 is (2,0,0), (2,1,0),
        // (2,1,1); its edges (0,1,0) and (0,1,1) give (1,0,0).
        mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}};
        mesh.plates = {{1, 2, 3}, {1, 3, 4}, {5, 6, 7}, {5, 7, 8}};
        dsk = dir.path() + "/four.bds";
        std::string error;
        // writeDsk reports its failure through the string, which is printed when the assertion
        // fails.
        ASSERT_TRUE(testdsk::writeDsk(dsk.toStdString(), mesh, &error)) << error;
        // DskShape reads the file just written. isValid guards every later makeProject that uses
        // *shape.
        shape = std::make_unique<DskShape>(dsk);
        ASSERT_TRUE(shape->isValid()) << shape->errorText().toStdString();
    }
    // The store is destroyed first because it holds a copy of the "store" connection, and
    // removeDatabase on a name still in use leaves the connection open and warns.
    void TearDown() override
    {
        store.reset();
        QSqlDatabase::removeDatabase("store");
        QSqlDatabase::removeDatabase("check");
    }

    // A valid record. The kernel paths are text that the tests compare against what is stored. The
    // shape model is the DSK written in SetUp, so makeProject can pass its checks on the path.
    ProjectRecord project(const QString& name) const
    {
        ProjectRecord p;
        p.name = name;
        p.instrumentKernel = "/kernels/ik/amica31.ti";
        p.shapeModel = dsk;
        // The kernel list uses the same format as the image lists: each entry is followed by a
        // comma, including the last one.
        p.kernelFiles = "/kernels/naif0012.tls,/kernels/hayabusa.tsc,";
        return p;
    }

    // One column of a plain query on the checking connection.
    QStringList column(const QString& sql) const
    {
        // The query fails the test but still returns what it has read, so later expectations
        // report their own differences.
        QSqlQuery q(QSqlDatabase::database("check"));
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        QStringList values;
        while (q.next())
            values << q.value(0).toString();
        return values;
    }
    // Returns the ImageList text of one plate in a project table. The table name is put into the
    // SQL unquoted, so callers with unusual names pass it already quoted (see the hostile-name
    // test).
    QString imageList(const QString& table, int plate) const
    {
        QSqlQuery q(QSqlDatabase::database("check"));
        q.prepare(QString("SELECT ImageList FROM %1 WHERE PolygonID = ?").arg(table));
        q.addBindValue(plate);
        EXPECT_TRUE(q.exec());
        // "<no row>" cannot be mistaken for a stored list or for the text "NULL", so a missing
        // plate shows up clearly in a failure message.
        return q.next() ? q.value(0).toString() : QString("<no row>");
    }

    QTemporaryDir dir;
    QString file;
    QString dsk;
    std::unique_ptr<ObservationStore> store;
    std::unique_ptr<DskShape> shape;
};

// Checks the schema of a new file, the project row, one plate row per DSK plate with its normal,
// an empty image table, and reading the project back.
TEST_F(StoreTest, NewFileGetsTheProjectsTableAndMakeWritesOneRowPerPlate)
{
    QString error;
    ASSERT_TRUE(store->ensureProjectsTable(&error)) << error.toStdString();
    QSqlQuery info(QSqlDatabase::database("check"));
    ASSERT_TRUE(info.exec("PRAGMA table_info(Projects)"));
    QStringList names;
    while (info.next())
        names << info.value(1).toString();
    EXPECT_EQ(names, QStringList({"ProjectName", "InstrumentKernel", "ShapeModel", "Version", "KernelFiles"}));

    int lastDone = 0, total = 0;
    // The callback gets (done, of). With four plates, the last call must be (4, 4).
    ASSERT_TRUE(store->makeProject(project("AMICA"), *shape, &error, [&](int done, int of) {
        lastDone = done;
        total = of;
    })) << error.toStdString();
    EXPECT_EQ(lastDone, 4);
    EXPECT_EQ(total, 4);

    // The columns are joined with "|" so that one string compares the whole row. Version is filled
    // in as "1.00" even though project() leaves it unset.
    EXPECT_EQ(column("SELECT ProjectName || '|' || InstrumentKernel || '|' || ShapeModel || '|' || Version || '|' || "
                     "KernelFiles FROM Projects"),
              QStringList({"AMICA|/kernels/ik/amica31.ti|" + dsk
                           + "|1.00|/kernels/naif0012.tls,/kernels/hayabusa.tsc,"}));
    EXPECT_EQ(column("SELECT PolygonID FROM AMICA ORDER BY PolygonID"), QStringList({"1", "2", "3", "4"}));
    // A new plate holds the four-letter text "NULL", not SQL NULL. DISTINCT collapses all four
    // rows into that one value.
    EXPECT_EQ(column("SELECT DISTINCT ImageList FROM AMICA"), QStringList({"NULL"}));
    // Unit normals as "%g" text: +z for the floor, +x for the wall.
    EXPECT_EQ(column("SELECT NormalVectorX || ' ' || NormalVectorY || ' ' || NormalVectorZ FROM AMICA "
                     "ORDER BY PolygonID"),
              QStringList({"0 0 1", "0 0 1", "1 0 0", "1 0 0"}));
    // A new project has an image table whose name is the project name plus "Images", and it starts
    // with no rows.
    EXPECT_EQ(column("SELECT COUNT(*) FROM AMICAImages"), QStringList({"0"}));

    const QVector<ProjectRecord> listed = store->projects(&error);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].name, "AMICA");
    EXPECT_EQ(listed[0].instrumentKernel, "/kernels/ik/amica31.ti");
    EXPECT_EQ(listed[0].version, "1.00");
}

// Checks the stored normals of a real 840-plate DSK against normals computed here independently
// with CSPICE.
TEST_F(StoreTest, NormalsOfARealDskMatchTheCLibrarysGeneralFormat)
{
    // The normals of the real Phobos DSK, worked out here from its vertices
    // and printed with the C library's "%g", must be what Make stores.
    const QString phobos = QString::fromStdString(hayabusa::dataPath(hayabusa::phobosDsk));
    // This reads the real DSK file that the hayabusa support header locates, not the file written
    // in SetUp.
    DskShape real(phobos);
    ASSERT_TRUE(real.isValid());
    ProjectRecord p = project("Phobos");
    p.shapeModel = phobos;
    QString error;
    ASSERT_TRUE(store->makeProject(p, real, &error)) << error.toStdString();
    EXPECT_EQ(column("SELECT COUNT(*) FROM Phobos"), QStringList({"840"}));

    SpiceInt handle = 0;
    // The DSK is opened as a DAS file and its first DLA segment is located; the segment descriptor
    // is needed to read plates and vertices.
    dasopr_c(phobos.toLocal8Bit().constData(), &handle);
    SpiceDLADescr dla{};
    SpiceBoolean found = SPICEFALSE;
    dlabfs_c(handle, &dla, &found);
    QSqlQuery q(QSqlDatabase::database("check"));
    // The plates sampled are the first, the last, and two others, which is enough to catch an
    // off-by-one error in the numbering.
    ASSERT_TRUE(q.exec("SELECT PolygonID, NormalVectorX, NormalVectorY, NormalVectorZ FROM Phobos "
                       "WHERE PolygonID IN (1, 2, 417, 840) ORDER BY PolygonID"));
    int rows = 0;
    while (q.next()) {
        ++rows;
        const SpiceInt plate = q.value(0).toInt();
        SpiceInt n = 0;
        SpiceInt vertexIds[1][3];
        // dskp02_c reads one plate's three vertex IDs, using the same 1-based plate numbers the
        // table stores in PolygonID.
        dskp02_c(handle, &dla, plate, 1, &n, vertexIds);
        double v[3][3];
        for (int k = 0; k < 3; ++k) {
            SpiceDouble one[1][3];
            dskv02_c(handle, &dla, vertexIds[0][k], 1, &n, one);
            for (int a = 0; a < 3; ++a)
                v[k][a] = one[0][a];
        }
        const double e1[3] = {v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
        const double e2[3] = {v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
        // The normal is the cross product of the edges v1−v0 and v2−v0, in the plate's vertex
        // order, divided by its length. This matches the test mesh, where plate 1 gives +z.
        double c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        for (int a = 0; a < 3; ++a) {
            char text[32];
            // "%g" keeps six significant digits, and the stored text must equal this output
            // character for character, not just as a number.
            std::snprintf(text, sizeof text, "%g", c[a] / len);
            EXPECT_EQ(q.value(1 + a).toString(), QString(text)) << "plate " << plate << " axis " << a;
        }
    }
    dascls_c(handle);
    EXPECT_EQ(rows, 4);
    // Small components use the exponent form with two digits at least.
    EXPECT_EQ(ObservationStore::normalText(0.0000123456789), "1.23457e-05");
    EXPECT_EQ(ObservationStore::normalText(-0.5), "-0.5");
    // 0.000123 has an exponent of −4, which is not below −4, so it stays in fixed form.
    EXPECT_EQ(ObservationStore::normalText(0.000123), "0.000123");
}

// Checks that image lists grow in recording order, what the image table holds, the searches over
// plates, and finding an image's plates by its path.
TEST_F(StoreTest, ImageListsGrowInOrder)
{
    QString error;
    ASSERT_TRUE(store->makeProject(project("P"), *shape, &error)) << error.toStdString();
    // The plates covered by an image are appended to, each with the path followed by a comma.
    // Uncovered plates keep the text "NULL".
    ASSERT_TRUE(store->recordImage("P", "/img/first.fits", "2005-10-13T01:00:00", {1, 3}, &error));
    EXPECT_EQ(imageList("P", 1), "/img/first.fits,");
    EXPECT_EQ(imageList("P", 2), "NULL");
    // Plate 1 already holds first.fits, so second.fits is appended after it. Plate 2 goes from
    // "NULL" straight to a single entry.
    ASSERT_TRUE(store->recordImage("P", "/img/second.fits", "2005-10-13T02:00:00", {1, 2}, &error));
    EXPECT_EQ(imageList("P", 1), "/img/first.fits,/img/second.fits,");
    EXPECT_EQ(imageList("P", 2), "/img/second.fits,");
    EXPECT_EQ(imageList("P", 3), "/img/first.fits,");
    EXPECT_EQ(imageList("P", 3), "/img/first.fits,");
    // An image that covers nothing, and one naming a plate the table lacks.
    ASSERT_TRUE(store->recordImage("P", "/img/dark.fits", "2005-10-13T03:00:00", {}, &error));
    // Plate 99 is not in the table, so no list changes for it. The image row still keeps "4,99" as
    // given.
    ASSERT_TRUE(store->recordImage("P", "/img/beyond.fits", "2005-10-13T04:00:00", {4, 99}, &error));
    EXPECT_EQ(imageList("P", 4), "/img/beyond.fits,");

    // In the image table, PolygonID is the plates joined by commas with no final comma. An image
    // that covers nothing stores empty text, so the row has nothing between the bars.
    EXPECT_EQ(column("SELECT Image || '|' || PolygonID || '|' || ObservedTime FROM PImages ORDER BY ObservedTime"),
              QStringList({"/img/first.fits|1,3|2005-10-13T01:00:00", "/img/second.fits|1,2|2005-10-13T02:00:00",
                           "/img/dark.fits||2005-10-13T03:00:00", "/img/beyond.fits|4,99|2005-10-13T04:00:00"}));

    // Searches: plates in the given order, each image once.
    EXPECT_EQ(store->imagesCoveringPlates("P", {2, 1}, &error),
              QStringList({"/img/second.fits", "/img/first.fits"}));
    EXPECT_EQ(store->imagesCoveringPlates("P", {4, 3}, &error),
              QStringList({"/img/beyond.fits", "/img/first.fits"}));
    // A plate without images, a plate that does not exist: nothing.
    ASSERT_TRUE(store->recordImage("P", "/img/x.fits", "t", {}, &error));
    // Plate 99 has no row, so the search returns an empty list rather than an error.
    EXPECT_TRUE(store->imagesCoveringPlates("P", {99}, &error).isEmpty());
    const PlateImageMap map = store->plateImageMap("P", &error);
    // The map counts the plate rows of the table, which is four here no matter how many images are
    // recorded.
    EXPECT_EQ(map.plateCount(), 4);
    EXPECT_EQ(map.imagesCovering({2}), QStringList{"/img/second.fits"});

    // The plates of an image are found by its path, whatever its row.
    QStringList plates;
    ASSERT_TRUE(store->platesOfImage("P", "/img/second.fits", &plates, &error));
    EXPECT_EQ(plates, QStringList({"1", "2"}));
    ASSERT_TRUE(store->platesOfImage("P", "/img/dark.fits", &plates, &error));
    // dark.fits was stored with empty plate text, and splitting empty text gives one empty entry.
    EXPECT_EQ(plates, QStringList({""}));
    // An unknown path is a failure that comes with a message, not an empty result.
    EXPECT_FALSE(store->platesOfImage("P", "/img/never.fits", &plates, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The entries of a stored list as a reader takes them: split at ",", the
// piece after a final separator being no entry; "NULL", empty text and SQL
// NULL hold none.
QStringList entriesOf(const QVariant& stored)
{
    // SQL NULL, empty text and "NULL" all mean "no entries", so a list written in any of these
    // forms compares as empty.
    if (stored.isNull())
        return {};
    const QString text = stored.toString();
    if (text.isEmpty() || text == "NULL")
        return {};
    QStringList entries = text.split(',');
    // Only the piece after a final comma is dropped. "a,,b," gives "a", "", "b", so empty entries
    // inside the list survive.
    if (entries.last().isEmpty())
        entries.removeLast();
    return entries;
}

// Builds a project by hand in the layout another writer might leave, then checks that recording
// images keeps every old entry of every row and appends to each row that matches the plate.
TEST_F(StoreTest, ListsWrittenElsewhereKeepEveryEntryOfEveryRow)
{
    // A project's tables as another program may leave them: no key on the
    // plate number, so a plate can stand in two rows, and lists with or
    // without the separator after their last entry.
    QSqlQuery q(QSqlDatabase::database("check"));
    // No makeProject call here, so the store must work with tables it did not create. Plate rows
    // are found by PolygonID and matched to the Projects row by name.
    ASSERT_TRUE(q.exec("CREATE TABLE Projects (ProjectName text, InstrumentKernel text, ShapeModel text, "
                       "Version text, KernelFiles text)"));
    ASSERT_TRUE(q.exec("INSERT INTO Projects VALUES ('F', '/k/amica.ti', '" + dsk + "', '1.00', '')"));
    ASSERT_TRUE(q.exec("CREATE TABLE F (PolygonID int, ImageList text default 'NULL', NormalVectorX text, "
                       "NormalVectorY text, NormalVectorZ text)"));
    // The image table declares Image as int primary key. SQLite's type affinity still stores path
    // text there.
    ASSERT_TRUE(q.exec("CREATE TABLE FImages (Image int primary key, PolygonID text, ObservedTime text)"));
    struct Row
    {
        const char* what;
        int plate;
        QVariant list;
    };
    const Row rows[] = {
        {"no separator after the last entry", 1, "/f/D.fits"},
        {"two entries, no final separator", 2, "/f/A.fits,/f/B.fits"},
        {"the same plate in a second row", 2, "/f/C.fits,"},
        {"empty text", 3, ""},
        {"SQL NULL", 4, QVariant(QVariant::String)},
        {"the text NULL", 5, "NULL"},
        {"an empty entry inside", 6, "/f/E.fits,,/f/F.fits,"},
        {"blanks around an entry", 7, " /f/G.fits ,"},
        {"a plate no image covers", 8, "/f/H.fits"},
    };
    QSqlQuery insert(QSqlDatabase::database("check"));
    ASSERT_TRUE(insert.prepare("INSERT INTO F (PolygonID, ImageList) VALUES (?, ?)"));
    for (const Row& r : rows) {
        insert.bindValue(0, r.plate);
        insert.bindValue(1, r.list);
        ASSERT_TRUE(insert.exec()) << r.what;
    }

    QString error;
    const QVector<int> covered = {1, 2, 3, 4, 5, 6, 7};
    // X covers plates 1 to 7 and Y covers plates 1 and 2, so plate 2's two rows each get both
    // paths and plate 8 gets neither.
    ASSERT_TRUE(store->recordImage("F", "/new/X.fits", "t1", covered, &error)) << error.toStdString();
    ASSERT_TRUE(store->recordImage("F", "/new/Y.fits", "t2", {1, 2}, &error)) << error.toStdString();

    QSqlQuery read(QSqlDatabase::database("check"));
    ASSERT_TRUE(read.exec("SELECT PolygonID, ImageList FROM F ORDER BY rowid"));
    int k = 0;
    // Rows are read in rowid order, which is the order of the array, so each stored value is
    // checked against its own case.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(read.next());
        ASSERT_EQ(read.value(0).toInt(), r.plate);
        QStringList expected = entriesOf(r.list);
        if (covered.contains(r.plate))
            expected << "/new/X.fits";
        if (r.plate == 1 || r.plate == 2)
            expected << "/new/Y.fits";
        const QString stored = read.value(1).toString();
        // A plate the new images do not cover must keep its text byte for byte, including plate
        // 8's entry that has no final comma.
        if (!covered.contains(r.plate)) {
            EXPECT_EQ(stored, r.list.toString());
            continue;
        }
        // Entry by entry: every one that was there, as it was, then the new.
        EXPECT_EQ(entriesOf(stored), expected) << stored.toStdString();
        EXPECT_TRUE(stored.endsWith(',')) << stored.toStdString();
        ++k;
    }
    // Eight rows are covered: plates 1, 2, 2, 3, 4, 5, 6 and 7. Plate 2 counts twice because it
    // has two rows.
    EXPECT_EQ(k, 8);
    EXPECT_FALSE(read.next());

    // A search over the two rows of plate 2 lists what both rows hold.
    const PlateImageMap map = store->plateImageMap("F", &error);
    // Plate 2's first row gives A, B, X, Y and its second row gives C, X, Y. Paths seen before are
    // skipped, which yields A, B, X, Y, C.
    EXPECT_EQ(map.imagesCovering({2}),
              QStringList({"/f/A.fits", "/f/B.fits", "/new/X.fits", "/new/Y.fits", "/f/C.fits"}));
    EXPECT_EQ(map.imagesCovering({1}), QStringList({"/f/D.fits", "/new/X.fits", "/new/Y.fits"}));
}

// Checks that refused images change neither table, and that both the advance check and the write
// itself refuse them with a message that names the path.
TEST_F(StoreTest, ImagesThatWouldBreakTheListsAreRefusedAndChangeNothing)
{
    QString error;
    ASSERT_TRUE(store->makeProject(project("P"), *shape, &error)) << error.toStdString();
    ASSERT_TRUE(store->recordImage("P", "/img/first.fits", "2005-10-13T01:00:00", {1, 3}, &error));
    // These snapshots, taken before any refusal, are compared after each case, so every refusal
    // must leave both tables exactly as they were.
    const QStringList lists = column("SELECT PolygonID || ':' || ImageList FROM P ORDER BY PolygonID");
    const QStringList rows = column("SELECT Image || '|' || PolygonID || '|' || ObservedTime FROM PImages");

    const struct
    {
        const char* what;
        QString path;
        QString time;
        QVector<int> plates;
    } cases[] = {
        // The lists separate paths with commas: "/img/a" and "b.fits" would be searched for.
        {"a comma in the file name", "/img/a,b.fits", "2005-10-13T02:00:00", {1, 2}},
        {"a comma in a folder name", "/img/run 1,2/c.fits", "2005-10-13T02:00:00", {2}},
        {"the same image again", "/img/first.fits", "2005-10-13T01:00:00", {1, 3}},
        // Its row would keep the first time and plates while the lists took the new ones.
        {"the same image with another time", "/img/first.fits", "2005-10-13T05:00:00", {2, 4}},
    };
    // canRecordImage is asked first, then recordImage is tried anyway. The refusal must not depend
    // on the caller asking first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Asked beforehand, as Add images does before it computes the coverage.
        error.clear();
        EXPECT_FALSE(store->canRecordImage("P", c.path, &error));
        EXPECT_TRUE(error.contains(c.path)) << error.toStdString();
        error.clear();
        EXPECT_FALSE(store->recordImage("P", c.path, c.time, c.plates, &error));
        EXPECT_TRUE(error.contains(c.path)) << error.toStdString();
        EXPECT_EQ(column("SELECT PolygonID || ':' || ImageList FROM P ORDER BY PolygonID"), lists);
        EXPECT_EQ(column("SELECT Image || '|' || PolygonID || '|' || ObservedTime FROM PImages"), rows);
    }
    // A new path without a comma is still accepted after all the refusals.
    EXPECT_TRUE(store->canRecordImage("P", "/img/second.fits", &error)) << error.toStdString();
    EXPECT_EQ(rows, QStringList({"/img/first.fits|1,3|2005-10-13T01:00:00"}));
    EXPECT_EQ(lists, QStringList({"1:/img/first.fits,", "2:NULL", "3:/img/first.fits,", "4:NULL"}));
}

// Checks that paths which reach the same file, through links, "..", ".", repeated slashes or a
// relative form, are one image, while other files with the same name are not.
TEST_F(StoreTest, AFileIsOneImageHoweverItsPathIsWritten)
{
    QString error;
    ASSERT_TRUE(store->makeProject(project("P"), *shape, &error)) << error.toStdString();
    // Real files in a folder with a blank, an apostrophe and accents, and
    // real links to the folder and to a file.
    const QString root = dir.path();
    // The folder name has a blank, an apostrophe and accented letters. The file contents are never
    // read here; only the existence of the file matters for links.
    const QString folder = root + QString::fromUtf8("/img d'été");
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    for (const char* name : {"a.fits", "b.fits", "sub/a.fits"}) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write("not read"), 8);
    }
    const QString a = folder + "/a.fits";
    // QFile::link makes a symbolic link. The links reach the folder, a.fits, and b.fits, the last
    // under a name containing a blank.
    ASSERT_TRUE(QFile::link(folder, root + "/imglink"));
    ASSERT_TRUE(QFile::link(a, root + "/alias.fits"));
    ASSERT_TRUE(QFile::link(folder + "/b.fits", root + "/alias b.fits"));

    // An image kept under a path whose folder is gone is still compared by
    // its text, with "." and ".." resolved and separators single.
    const QString gone = "/no such folder/x.fits";
    ASSERT_TRUE(store->recordImage("P", a, "t1", {1, 3}, &error)) << error.toStdString();
    ASSERT_TRUE(store->recordImage("P", gone, "t2", {2}, &error)) << error.toStdString();
    const QStringList lists = column("SELECT PolygonID || ':' || ImageList FROM P ORDER BY PolygonID");
    // Images are read in rowid order so that later rows can be checked to be appended after these
    // two, which are the paths exactly as first given.
    const QStringList rows = column("SELECT Image FROM PImages ORDER BY rowid");
    ASSERT_EQ(rows, QStringList({a, gone}));

    const struct
    {
        const char* what;
        QString path;
        QString recorded;
    } sameFile[] = {
        {"through a link to its folder", root + "/imglink/a.fits", a},
        {"through a link to the file", root + "/alias.fits", a},
        {"with \"..\"", folder + "/sub/../a.fits", a},
        {"with \"..\" after a linked folder", root + "/imglink/sub/../a.fits", a},
        {"with repeated slashes", root + "//" + QString::fromUtf8("img d'été") + "///a.fits", a},
        {"with \"./\"", root + "/./" + QString::fromUtf8("img d'été") + "/./a.fits", a},
        {"relative to the working folder", QDir::current().relativeFilePath(a), a},
        {"a missing file with \"..\" and \"//\"", "/no such folder/y/..//x.fits", gone},
        {"a missing file with \"./\"", "/no such folder/./x.fits", gone},
    };
    for (const auto& c : sameFile) {
        SCOPED_TRACE(c.what);
        error.clear();
        EXPECT_FALSE(store->canRecordImage("P", c.path, &error));
        // The message must name both the path that was refused and the path under which the file
        // is already recorded.
        EXPECT_TRUE(error.contains(c.path) && error.contains(c.recorded)) << error.toStdString();
        error.clear();
        EXPECT_FALSE(store->recordImage("P", c.path, "t3", {4}, &error));
        EXPECT_TRUE(error.contains(c.path) && error.contains(c.recorded)) << error.toStdString();
        EXPECT_EQ(column("SELECT PolygonID || ':' || ImageList FROM P ORDER BY PolygonID"), lists);
        EXPECT_EQ(column("SELECT Image FROM PImages ORDER BY rowid"), rows);
    }

    // Another file of the same name, and a link to another file, are images
    // of their own; the path a file was first given under is the one kept,
    // and later spellings are refused by that path.
    ASSERT_TRUE(store->recordImage("P", root + "/alias b.fits", "t4", {4}, &error)) << error.toStdString();
    // imglink/sub/a.fits reaches sub/a.fits, a different file from a.fits despite the same name,
    // so it is recorded.
    ASSERT_TRUE(store->recordImage("P", root + "/imglink/sub/a.fits", "t5", {4}, &error)) << error.toStdString();
    error.clear();
    // folder/b.fits is the file that "alias b.fits" points to, and that alias was recorded first,
    // so the alias path is the one the refusal names.
    EXPECT_FALSE(store->recordImage("P", folder + "/b.fits", "t6", {4}, &error));
    EXPECT_TRUE(error.contains(root + "/alias b.fits")) << error.toStdString();
    EXPECT_EQ(column("SELECT Image FROM PImages ORDER BY rowid"),
              QStringList({a, gone, root + "/alias b.fits", root + "/imglink/sub/a.fits"}));
    EXPECT_EQ(imageList("P", 4), root + "/alias b.fits," + root + "/imglink/sub/a.fits,");
}

// The images covering each pick, worked out from the plate lists as the
// file holds them: in pick order and list order, each once.
QStringList listedImages(const QMap<int, QString>& lists, const QVector<int>& pick)
{
    // Computes the expected answer for a pick directly from the list texts. A plate with no text
    // is treated like "NULL", and empty pieces between commas are skipped.
    QStringList images;
    for (int plate : pick) {
        const QString list = lists.value(plate, "NULL");
        if (list == "NULL")
            continue;
        for (const QString& image : list.split(','))
            if (!image.isEmpty() && !images.contains(image))
                images << image;
    }
    return images;
}

// Checks PlateImageMap on its own, with no store, against list texts kept in parallel. Every
// change is applied to both, and each pick is compared after each change.
TEST(PlateImageMap, ListsAsTheTextsDoAcrossManyImages)
{
    // More images than one word of bits holds, in lists that cross the word
    // boundaries in and out of numbering order; the same changes are made
    // to the texts and to the map.
    const auto image = [](int n) { return QString("/mission/amica/st_%1_v.fits").arg(n, 4, 10, QChar('0')); };
    const auto list = [&image](const QVector<int>& images) {
        QString text;
        for (int n : images)
            text += image(n) + ",";
        return text;
    };
    QVector<int> all, reversed;
    for (int n = 0; n < 150; ++n) {
        all << n;
        reversed.prepend(n);
    }
    // Plate 3 pairs 63 with 64 and 127 with 128, which sit on either side of multiples of 64, and
    // names 64 twice. Plate 2 lists all images in descending order.
    QMap<int, QString> lists = {{1, list(all)},
                                {2, list(reversed)},
                                {3, list({63, 64, 127, 128, 64})},
                                {4, "NULL"},
                                {7, list({149, 0})}};
    PlateImageMap map;
    // Numbered in recording order first, as the store does.
    for (int n : all)
        map.imageNumber(image(n));
    for (auto it = lists.constBegin(); it != lists.constEnd(); ++it)
        map.setPlateList(it.key(), it.value());

    // Plate 5 has no list, so it must give nothing. {3, 3} picks one plate twice, and the images
    // must still appear once each.
    const QVector<QVector<int>> picks = {{1}, {2}, {3}, {4}, {7}, {3, 2}, {7, 3}, {4, 3, 1}, {5}, {3, 3}};
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const QVector<int>& pick : picks)
            EXPECT_EQ(map.imagesCovering(pick), listedImages(lists, pick))
                << "pick " << ObservationStore::plateListText(pick).toStdString();
    };
    check("as read");

    const struct
    {
        const char* what;
        QString path;
        QVector<int> plates;
    } adds[] = {
        {"a new image", "/mission/amica/new_1.fits", {1, 2, 3, 4, 5}},
        {"a known image after higher ones, across words", image(65), {3, 4}},
        {"a known image already listed", image(127), {3, 7}},
        {"another new image", "/mission/amica/new_2.fits", {3, 7}},
    };
    for (const auto& add : adds) {
        // The texts change only for plates in lists. Plate 5 is passed to addImage but has no
        // text, so the map must ignore it too.
        map.addImage(add.path, add.plates);
        for (int plate : add.plates)
            if (lists.contains(plate))
                lists[plate] = (lists[plate] == "NULL" ? QString() : lists[plate]) + add.path + ",";
        check(add.what);
    }
    // There are 150 numbered images plus new_1 and new_2. image(65) and image(127) were already
    // numbered and add none.
    EXPECT_EQ(map.imageCount(), 152);
    // The plates are 1, 2, 3, 4 and 7. addImage's plate 5 creates no entry.
    EXPECT_EQ(map.plateCount(), 5);
}

// Checks that the cache keeps the map equal to what the file holds: after other writers' lists,
// after each recorded image, after a change committed on another connection, and across the case
// of the project name.
TEST_F(StoreTest, TheKeptMapListsWhatTheFileHoldsAfterEveryAdd)
{
    QString error;
    ASSERT_TRUE(store->makeProject(project("P"), *shape, &error)) << error.toStdString();
    // Lists as other writers leave them: out of recording order, a path
    // twice, a path the image table does not hold.
    QSqlQuery q(QSqlDatabase::database("check"));
    // Rows of PImages go in by position: path, plate text, time. late.fits is listed first on
    // plate 1, then early.fits, then late.fits again.
    ASSERT_TRUE(q.exec("INSERT INTO PImages VALUES ('/img/early.fits', '1,3', 't0'), ('/img/late.fits', '1', 't1')"));
    ASSERT_TRUE(q.exec("UPDATE P SET ImageList = '/img/late.fits,/img/early.fits,/img/late.fits,' "
                       "WHERE PolygonID = 1"));
    ASSERT_TRUE(q.exec("UPDATE P SET ImageList = '/img/early.fits,' WHERE PolygonID = 3"));
    // stray.fits appears only in plate 4's list and has no image row.
    ASSERT_TRUE(q.exec("UPDATE P SET ImageList = '/img/stray.fits,' WHERE PolygonID = 4"));

    const auto fileLists = [this] {
        QMap<int, QString> lists;
        QSqlQuery read(QSqlDatabase::database("check"));
        EXPECT_TRUE(read.exec("SELECT PolygonID, ImageList FROM P"));
        while (read.next())
            lists.insert(read.value(0).toInt(), read.value(1).toString());
        return lists;
    };
    // The picks include a plate with no row, 99, and an empty pick, both of which must give no
    // images.
    const QVector<QVector<int>> picks = {{1}, {2}, {3}, {4}, {4, 1}, {2, 3, 1}, {1, 2, 3, 4}, {3, 3, 2}, {99}, {}};

    // The cache is asked for P's map before each pick, so a reread of the file between picks
    // affects the next comparison.
    PlateImageListCache cache;
    const auto checkPicks = [&](const char* when) {
        SCOPED_TRACE(when);
        const QMap<int, QString> lists = fileLists();
        for (const QVector<int>& pick : picks)
            EXPECT_EQ(cache.lists(*store, "P").imagesCovering(pick), listedImages(lists, pick))
                << "pick " << ObservationStore::plateListText(pick).toStdString();
    };
    checkPicks("read from the file");

    const struct
    {
        const char* what;
        QString path;
        QVector<int> plates;
    } adds[] = {
        {"a new image, with a plate the table lacks", "/img/new1.fits", {1, 2, 99}},
        {"a path the lists know and the image table does not", "/img/stray.fits", {1, 2, 3, 4}},
        {"another new image", "/img/new2.fits", {2, 4}},
        {"an image covering nothing", "/img/dark.fits", {}},
    };
    for (const auto& add : adds) {
        ASSERT_TRUE(store->recordImage("P", add.path, "t", add.plates, &error)) << error.toStdString();
        // The cache is told what the store recorded, with the same path and plates.
        cache.imageRecorded("P", add.path, add.plates);
        // Another project's images leave this one's map alone.
        cache.imageRecorded("Q", "/img/elsewhere.fits", {1, 2, 3, 4});
        checkPicks(add.what);
    }
    // What the picks above were checked against, for a reader of the test.
    EXPECT_EQ(fileLists().value(1), "/img/late.fits,/img/early.fits,/img/late.fits,/img/new1.fits,/img/stray.fits,");
    // A change another connection commits (another instance of the
    // program, say) is seen at the next pick: the map is read again.
    const QStringList plate3 = listedImages(fileLists(), {3});
    ASSERT_TRUE(q.exec("UPDATE P SET ImageList = ImageList || '/img/unseen.fits,' WHERE PolygonID = 3"));
    ASSERT_TRUE(store->recordImage("P", "/img/last.fits", "t", {2}, &error)) << error.toStdString();
    cache.imageRecorded("P", "/img/last.fits", {2});
    // Plate 3 was changed only through the check connection, yet the next map must include
    // unseen.fits after plate 3's earlier entries.
    EXPECT_EQ(cache.lists(*store, "P").imagesCovering({3}), plate3 + QStringList{"/img/unseen.fits"});
    EXPECT_EQ(cache.lists(*store, "P").imagesCovering({2}), listedImages(fileLists(), {2}));
    // Plate 3 is put back to its earlier entries on the other connection. This is another change
    // the following checks must reflect.
    ASSERT_TRUE(q.exec("UPDATE P SET ImageList = '" + plate3.join(',') + ",' WHERE PolygonID = 3"));

    // A project of the same name in another case is the same table.
    cache.imageRecorded("p", "/img/case.fits", {2});
    ASSERT_TRUE(q.exec("UPDATE P SET ImageList = ImageList || '/img/case.fits,' WHERE PolygonID = 2"));
    checkPicks("written to the same table under another case");
}

// Triggers on the check connection make one image write and one project creation fail partway. The
// next write through the same store must then succeed and leave nothing of the failed one behind.
TEST_F(StoreTest, AWriteAfterAFailedOneGoesThroughTheSameStore)
{
    QString error;
    ASSERT_TRUE(store->makeProject(project("P"), *shape, &error)) << error.toStdString();
    QSqlQuery q(QSqlDatabase::database("check"));
    // The trigger aborts any update of plate 3, so an image covering plates 1 and 3 can only fail
    // after a row has been written.
    ASSERT_TRUE(q.exec("CREATE TRIGGER lockPlate BEFORE UPDATE ON P WHEN NEW.PolygonID = 3 "
                       "BEGIN SELECT RAISE(ABORT, 'plate 3 is locked'); END"));
    ASSERT_TRUE(q.exec("CREATE TRIGGER lockName BEFORE INSERT ON Projects WHEN NEW.ProjectName = 'Locked' "
                       "BEGIN SELECT RAISE(ABORT, 'the name is locked'); END"));

    // An image and a project that fail half-way, each followed by one that
    // does not, through the same store; every result read through the file.
    EXPECT_FALSE(store->recordImage("P", "/img/a.fits", "t", {1, 3}, &error));
    EXPECT_TRUE(error.contains("plate 3 is locked")) << error.toStdString();
    ASSERT_TRUE(store->recordImage("P", "/img/b.fits", "t", {1, 2}, &error)) << error.toStdString();
    // Plate 1 holds only b.fits, so a.fits's earlier update of plate 1 was undone along with the
    // rest of that write.
    EXPECT_EQ(imageList("P", 1), "/img/b.fits,");
    EXPECT_EQ(imageList("P", 2), "/img/b.fits,");
    EXPECT_EQ(imageList("P", 3), "NULL");
    EXPECT_EQ(column("SELECT Image FROM PImages ORDER BY rowid"), QStringList({"/img/b.fits"}));

    EXPECT_FALSE(store->makeProject(project("Locked"), *shape, &error));
    EXPECT_TRUE(error.contains("the name is locked")) << error.toStdString();
    ASSERT_TRUE(store->makeProject(project("Open"), *shape, &error)) << error.toStdString();
    EXPECT_EQ(column("SELECT ProjectName FROM Projects"), QStringList({"P", "Open"}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM Open"), QStringList({"4"}));
    // Neither a "Locked" table nor a "LockedImages" table is left behind, so a failed make removes
    // the tables it had created.
    EXPECT_EQ(column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              QStringList({"Open", "OpenImages", "P", "PImages", "Projects"}));
}

TEST_F(StoreTest, AFailingWriteUndoesTheWholeImage)
{
    QString error;
    ASSERT_TRUE(store->makeProject(project("P"), *shape, &error)) << error.toStdString();
    QSqlQuery q(QSqlDatabase::database("check"));
    ASSERT_TRUE(q.exec("CREATE TRIGGER refuse BEFORE UPDATE ON P WHEN NEW.PolygonID = 3 "
                       "BEGIN SELECT RAISE(ABORT, 'plate 3 is locked'); END"));
    // Plates 1 and 2 are updated before plate 3 fails. After the call they must read "NULL", and
    // the image table must have no row.
    EXPECT_FALSE(store->recordImage("P", "/img/a.fits", "t", {1, 2, 3}, &error));
    EXPECT_TRUE(error.contains("/img/a.fits")) << error.toStdString();
    EXPECT_TRUE(error.contains("plate 3 is locked")) << error.toStdString();
    EXPECT_EQ(imageList("P", 1), "NULL");
    EXPECT_EQ(imageList("P", 2), "NULL");
    EXPECT_EQ(column("SELECT COUNT(*) FROM PImages"), QStringList({"0"}));
}

// Checks each invalid project record or DSK. Every one must be refused with a message naming the
// cause, and none may change an existing project or its image.
TEST_F(StoreTest, MakeRefusesWhatWouldCorruptTheFile)
{
    QString error;
    ASSERT_TRUE(store->makeProject(project("AMICA"), *shape, &error)) << error.toStdString();
    ASSERT_TRUE(store->recordImage("AMICA", "/img/a.fits", "t", {1}, &error));

    // missing refers to a file that was never written. It is passed by address together with valid
    // records.
    DskShape missing(dir.path() + "/none.bds");
    ProjectRecord noKernel = project("NoKernel");
    noKernel.instrumentKernel.clear();
    ProjectRecord noShape = project("NoShape");
    noShape.shapeModel.clear();
    struct Case {
        ProjectRecord record;
        const DskShape* shape;
        const char* what;
        QStringList named; // what the message must name
    };
    // SQLite table names ignore case, so "amica" would reach AMICA's table, and "AMICAImages"
    // would be AMICA's image table. Both are refused naming the existing project.
    const Case cases[] = {
        {project("AMICA"), shape.get(), "a used name", {"project \"AMICA\""}},
        {project("amica"), shape.get(), "a used name in other case (SQLite table names ignore case)",
         {"\"amica\"", "project \"AMICA\""}},
        {project("AMICAImages"), shape.get(), "a name whose table is another project's image table",
         {"\"AMICAImages\"", "project \"AMICA\""}},
        {project("projects"), shape.get(), "the name of the projects table", {"table \"Projects\""}},
        {project(""), shape.get(), "no name", {"no name"}},
        {project("Lost"), &missing, "no readable DSK", {"none.bds"}},
        {noKernel, shape.get(), "no instrument kernel", {"instrument kernel"}},
        {noShape, shape.get(), "no DSK path", {"DSK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        error.clear();
        EXPECT_FALSE(store->makeProject(c.record, *c.shape, &error));
        for (const QString& named : c.named)
            EXPECT_TRUE(error.contains(named)) << named.toStdString() << " in " << error.toStdString();
    }
    // After every refusal there is still one project and its two tables, with its image entry
    // unchanged.
    EXPECT_EQ(column("SELECT ProjectName FROM Projects"), QStringList({"AMICA"}));
    EXPECT_EQ(column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              QStringList({"AMICA", "AMICAImages", "Projects"}));
    EXPECT_EQ(imageList("AMICA", 1), "/img/a.fits,");
    EXPECT_EQ(column("SELECT COUNT(*) FROM AMICAImages"), QStringList({"1"}));

    // Writing into a project that does not exist is an error, not silence.
    EXPECT_FALSE(store->recordImage("Ghost", "/img/b.fits", "t", {1}, &error));
    EXPECT_FALSE(error.isEmpty());
}

// Each unusual name must make exactly its own two tables and rows. Quotes, semicolons, blanks and
// dots in names and paths are stored as text.
TEST_F(StoreTest, HostileNamesChangeNothingButTheirOwnRows)
{
    QString error;
    ASSERT_TRUE(store->makeProject(project("Plain"), *shape, &error)) << error.toStdString();
    ASSERT_TRUE(store->recordImage("Plain", "/img/plain.fits", "t0", {1}, &error));

    const QString names[] = {"x'); DROP TABLE Projects;--", "a\"b", "with space", "a.b", "Robert'); --"};
    for (const QString& name : names) {
        ASSERT_TRUE(store->makeProject(project(name), *shape, &error)) << name.toStdString() << error.toStdString();
        // The path has an apostrophe and double quotes around the name, so paths need the same
        // care as names.
        const QString image = "/img/it's \"" + name + "\".fits";
        ASSERT_TRUE(store->recordImage(name, image, "t1", {2, 4}, &error)) << name.toStdString();
        QStringList plates;
        ASSERT_TRUE(store->platesOfImage(name, image, &plates, &error)) << name.toStdString();
        EXPECT_EQ(plates, QStringList({"2", "4"}));
        EXPECT_EQ(store->imagesCoveringPlates(name, {4}, &error), QStringList({image}));
        // Tables of exactly that name, read back with plain SQL.
        QSqlQuery q(QSqlDatabase::database("check"));
        // The names are bound as values, so the lookup finds tables named exactly name and name
        // plus "Images".
        q.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN (?, ?)");
        q.addBindValue(name);
        q.addBindValue(name + "Images");
        ASSERT_TRUE(q.exec() && q.next());
        EXPECT_EQ(q.value(0).toInt(), 2) << name.toStdString();
        QString quoted = name;
        // Inside SQL double quotes a quote is written twice, so a"b becomes "a""b", the identifier
        // imageList needs.
        quoted.replace("\"", "\"\"");
        quoted = "\"" + quoted + "\"";
        EXPECT_EQ(imageList(quoted, 2), image + ",") << name.toStdString();
        EXPECT_EQ(imageList(quoted, 1), "NULL") << name.toStdString();
    }
    QStringList wantProjects{"Plain"};
    for (const QString& name : names)
        wantProjects << name;
    EXPECT_EQ(column("SELECT ProjectName FROM Projects"), wantProjects);
    // The Projects table plus two tables for Plain and two for each of the five names: 1 + 2 × 6 =
    // 13.
    EXPECT_EQ(column("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"),
              QStringList({QString::number(1 + 2 * (1 + int(std::size(names))))}));
    // The first project is untouched.
    EXPECT_EQ(imageList("Plain", 1), "/img/plain.fits,");
    EXPECT_EQ(imageList("Plain", 2), "NULL");
    EXPECT_EQ(column("SELECT Image FROM PlainImages"), QStringList({"/img/plain.fits"}));
}

// Checks that a Projects table made by another writer, with other column names, is kept and used
// by column position.
TEST_F(StoreTest, FilesMadeElsewhereKeepTheirProjectsTable)
{
    // A Projects table with other column names and types: left as it is,
    // read and written by position.
    QSqlQuery q(QSqlDatabase::database("check"));
    ASSERT_TRUE(q.exec("CREATE TABLE Projects (n text, ik text, dsk text, ver text, other text)"));
    ASSERT_TRUE(q.exec("INSERT INTO Projects VALUES ('Old', '/ik.ti', '/old.bds', '0.9', '')"));
    QString error;
    // ensureProjectsTable must accept the existing table and not replace it, since the Old row is
    // still read back below.
    ASSERT_TRUE(store->ensureProjectsTable(&error));
    ASSERT_TRUE(store->makeProject(project("New"), *shape, &error)) << error.toStdString();
    // Old is already a project, and this is detected through the first column even though it is
    // named n.
    EXPECT_FALSE(store->makeProject(project("Old"), *shape, &error));
    EXPECT_EQ(column("SELECT n || '|' || ver FROM Projects"), QStringList({"Old|0.9", "New|1.00"}));
    const QVector<ProjectRecord> listed = store->projects(&error);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].shapeModel, "/old.bds");
    EXPECT_EQ(listed[1].name, "New");
}

// Checks how a project record is built from the loaded files, the picked instrument kernel and an
// optional name.
TEST(LoadedFiles, MakeTakesThePickedInstrumentKernelAndTheLastDsk)
{
    // There are two DSKs. The last one, whose extension is in capitals, must be the one used. The
    // kernel list must leave out .ti files and DSKs and keep the others in load order.
    const QStringList loaded{"/k/naif0012.tls", "/k/amica31.ti", "/k/old.bds", "/k/nirs10.ti",
                             "/k/hayabusa.tsc",  "/k/itokawa_64q.BDS"};
    struct Case {
        QString pick;
        QString name;
        bool ok;
        QString kernel, projectName;
    };
    // The pick may be a file name or a full path. An empty name takes the picked file's name. A
    // pick that is not a loaded .ti file fails.
    const Case cases[] = {
        {"amica31.ti", "", true, "/k/amica31.ti", "amica31.ti"},
        {"/k/amica31.ti", "Mine", true, "/k/amica31.ti", "Mine"},
        {"nirs10.ti", "N", true, "/k/nirs10.ti", "N"},
        {"hayabusa.tsc", "", false, "", ""},
        {"None", "", false, "", ""},
        {"other.ti", "", false, "", ""},
    };
    for (const Case& c : cases) {
        ProjectRecord record;
        QString error;
        EXPECT_EQ(projectFromLoadedFiles(loaded, c.pick, c.name, &record, &error), c.ok) << c.pick.toStdString();
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(record.instrumentKernel, c.kernel);
        EXPECT_EQ(record.name, c.projectName);
        EXPECT_EQ(record.shapeModel, "/k/itokawa_64q.BDS");
        EXPECT_EQ(record.kernelFiles, "/k/naif0012.tls,/k/hayabusa.tsc,");
        EXPECT_EQ(record.version, "1.00");
    }
    ProjectRecord record;
    QString error;
    // Without any DSK among the loaded files, building fails and the message says so.
    EXPECT_FALSE(projectFromLoadedFiles({"/k/amica31.ti", "/k/naif0012.tls"}, "amica31.ti", "", &record, &error));
    EXPECT_TRUE(error.contains("DSK"));
}

} // namespace

int main(int argc, char** argv)
{
    // The QCoreApplication is created before any test so that Qt's SQLite driver is available to
    // the connections.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
