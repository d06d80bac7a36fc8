// The observation database as a user reaches it: the real Hayabusa data set
// loaded through the main window, a new database file opened with the main
// window's database controls, a project made from the Itokawa DSK and the
// AMICA kernel, FITS images written here added to it, the file read back
// with plain SQL, and a region search clicked on the database view.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "databasedrawgl.h"
#include "drawglwidget.h"
#include "imagecoverage.h"
#include "observationdatamanagementdbmainwindow.h"
#include "spiceerrorprobe.h"

#include "../support/fitstestfiles.h"
#include "../support/hayabusadata.h"
#include "../support/kernelpool.h"
#include "../support/modalanswerer.h"
#include "../support/qtappsuite.h"
#include "../support/sqlreadback.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Vec = std::array<double, 3>;

QString dataFile(const char* relative) { return QString::fromStdString(hayabusa::dataPath(relative)); }

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec vertexOf(const QVector4D& v) { return {v.x(), v.y(), v.z()}; }

// Distance along the ray to the triangle, or infinity when the ray misses it
// (Moller-Trumbore, both sides counted).
double rayDistance(const Vec& origin, const Vec& dir, const Vec& a, const Vec& b, const Vec& c)
{
    const Vec e1 = sub(b, a), e2 = sub(c, a);
    const Vec p = cross(dir, e2);
    const double det = dot(e1, p);
    if (std::fabs(det) < 1e-18)
        return std::numeric_limits<double>::infinity();
    const Vec t = sub(origin, a);
    const double u = dot(t, p) / det;
    const Vec q = cross(t, e1);
    const double v = dot(dir, q) / det;
    const double s = dot(e2, q) / det;
    if (u < 0 || v < 0 || u + v > 1 || s <= 0)
        return std::numeric_limits<double>::infinity();
    return s;
}

// The plate (1-based) the ray meets first on the model's triangles, 0 when none.
int firstPlateOnRay(const QVector<QVector4D>& vertices, const Vec& origin, const Vec& dir)
{
    int best = 0;
    double nearest = std::numeric_limits<double>::infinity();
    for (int k = 0; 3 * k + 2 < vertices.size(); ++k) {
        const double d = rayDistance(origin, dir, vertexOf(vertices[3 * k]), vertexOf(vertices[3 * k + 1]),
                                     vertexOf(vertices[3 * k + 2]));
        if (d < nearest) {
            nearest = d;
            best = k + 1;
        }
    }
    return best;
}

QStringList listTexts(QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Long work runs with the window's controls disabled; the user waits for
// them to come back.
bool waitUntilIdle(QMainWindow* window)
{
    return QTest::qWaitFor([window] { return window->centralWidget()->isEnabled(); }, 240000);
}

void clickListEntry(QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << qPrintable(text);
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}

// The database view's camera, from what the user did to it: the eye at
// (0, 0, 1) looking at the origin with a 30-degree field over 420 x 420
// pixels, the model turned by `turnX` degrees about x after `turnY` degrees
// about y.
struct ViewCamera
{
    double turnX = 0;
    double turnY = 0;

    Vec toEye(const Vec& p) const
    {
        const double ay = turnY * M_PI / 180, ax = turnX * M_PI / 180;
        const Vec r1 = {p[0] * std::cos(ay) + p[2] * std::sin(ay), p[1], -p[0] * std::sin(ay) + p[2] * std::cos(ay)};
        const Vec r2 = {r1[0], r1[1] * std::cos(ax) - r1[2] * std::sin(ax), r1[1] * std::sin(ax) + r1[2] * std::cos(ax)};
        return {r2[0], r2[1], r2[2] - 1.0};
    }
    // GL window coordinates (y upward) of an eye-space point.
    static std::array<double, 2> toWindow(const Vec& e)
    {
        const double t = std::tan(15.0 * M_PI / 180);
        return {210 + 210 * e[0] / (-e[2] * t), 210 + 210 * e[1] / (-e[2] * t)};
    }
    static Vec rayThrough(double wx, double wy)
    {
        const double t = std::tan(15.0 * M_PI / 180);
        return {(wx / 210 - 1) * t, (wy / 210 - 1) * t, -1};
    }
};

// True when the square of half-width `half` about (x, y) lies inside the
// counter-clockwise window triangle.
bool squareInside(const std::array<std::array<double, 2>, 3>& t, double x, double y, double half)
{
    for (int i = 0; i < 3; ++i) {
        const auto& a = t[i];
        const auto& b = t[(i + 1) % 3];
        const double ex = b[0] - a[0], ey = b[1] - a[1];
        const double len = std::hypot(ex, ey);
        for (double cx : {x - half, x + half})
            for (double cy : {y - half, y + half})
                if ((ex * (cy - a[1]) - ey * (cx - a[0])) / len < 0)
                    return false;
    }
    return true;
}

// Each test: a folder of its own, the dialogs answered, the main window shown.
class DatabaseRoad : public QtAppSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    }

    // A new database file, typed into the main window and opened there;
    // true once the database window shows.
    bool openTypedDatabase(const QString& file)
    {
        QTest::keyClicks(main.ui->DBPathlineEdit, file);
        QTest::mouseClick(main.ui->OpenDBpushButton, Qt::LeftButton);
        return QTest::qWaitForWindowExposed(main.dbWindow);
    }

    QTemporaryDir dir;
    ModalAnswerer answerer;
    MainWindow main;
};

TEST_F(DatabaseRoad, SetTakesANewFileNameAndOpenMakesTheDatabase)
{
    // A dialog that refuses the typed name says so in a box of its own while
    // the answerer is still typing; closing that box lets the refusal fail
    // the test instead of leaving it waiting.
    QStringList refusedNames;
    QTimer refusalCloser;
    QObject::connect(&refusalCloser, &QTimer::timeout, [&refusedNames] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible() && qobject_cast<QFileDialog*>(box->parentWidget())) {
                refusedNames << box->text();
                box->done(QMessageBox::Ok);
            }
        }
    });
    refusalCloser.start(50);

    const QString fresh = dir.filePath("fresh start.db");
    answerer.typeNames({fresh});
    QTest::mouseClick(main.ui->SetDBpushButton, Qt::LeftButton);
    ASSERT_EQ(answerer.fileDialogs.size(), 1);
    EXPECT_EQ(answerer.fileDialogs[0].title, "Open Database");
    EXPECT_EQ(answerer.fileDialogs[0].filters, QStringList{"Database Files(*.db)"});
    EXPECT_EQ(main.ui->DBPathlineEdit->text(), fresh);
    EXPECT_FALSE(QFile::exists(fresh));

    QTest::mouseClick(main.ui->OpenDBpushButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.dbWindow));
    SqlReadBack sql(fresh);
    ASSERT_TRUE(sql.isOpen());
    EXPECT_EQ(sql.rows("PRAGMA table_info(\"Projects\")").size(), 5);

    // An existing file is chosen as it is, without being replaced.
    answerer.typeNames({fresh});
    QTest::mouseClick(main.ui->SetDBpushButton, Qt::LeftButton);
    EXPECT_EQ(main.ui->DBPathlineEdit->text(), fresh);
    EXPECT_EQ(sql.rows("PRAGMA table_info(\"Projects\")").size(), 5);
    EXPECT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
    EXPECT_TRUE(refusedNames.isEmpty()) << qPrintable(refusedNames.join("\n"));
}

TEST_F(DatabaseRoad, ProjectImagesAndRegionSearchOnTheRealDataSet)
{
    using namespace hayabusa;
    QStringList kernels;
    for (const char* k : join({baseKernels(), {amicaIk, amicaAddendum, nirsIk}, amicaSlices()}))
        kernels << dataFile(k);
    const QString ik = dataFile(hayabusa::amicaIk);
    const QString dsk = dataFile(hayabusa::itokawaDsk);
    main.loadDataSet(kernels + QStringList{dataFile(itokawaObj), dataFile(itokawaMtl), dsk});
    ASSERT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
    // The observer of the coverage is the spacecraft itself, not Itokawa (2025143).
    EXPECT_EQ(main.getSCID_slot(), -130);

    const QString dbFile = dir.filePath("observations.db");
    ASSERT_TRUE(openTypedDatabase(dbFile));
    ObservationDataManagementDBMainWindow* db = main.dbWindow;
    auto* files = db->findChild<QListWidget*>("readFIleListWidget");
    auto* projects = db->findChild<QTableWidget*>("projectsTableWidget");
    auto* images = db->findChild<QListWidget*>("imagesListWidget");
    auto* view = db->findChild<DatabaseDrawGL*>("targetOpenGLWidget");
    EXPECT_EQ(view->size(), QSize(420, 420));
    QStringList loadedNames;
    for (const QString& f : main.loadState.allLoadedFiles)
        loadedNames << QFileInfo(f).fileName();
    EXPECT_EQ(listTexts(files), loadedNames);
    ASSERT_TRUE(loadedNames.contains("amica31.ti"));
    ASSERT_TRUE(loadedNames.contains("nirs10.ti"));

    // Make, with AMICA picked although NIRS was loaded after it.
    const QString project = "AMICA on Itokawa";
    clickListEntry(files, "amica31.ti");
    db->findChild<QLineEdit*>("projectLineEdit")->setText(project);
    QTest::mouseClick(db->findChild<QPushButton*>("MakepushButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle(db));
    ASSERT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
    ASSERT_EQ(projects->rowCount(), 1);
    EXPECT_EQ(projects->item(0, 1)->text(), "amica31.ti");

    // Images: two inside the kernels' coverage, one between the two SPK
    // slices (no position there) and one without a time.
    const QString first = dir.filePath("amica_1903.fits");
    const QString second = dir.filePath("amica_1913.fits");
    const QString gap = dir.filePath("amica_1908.fits");
    const QString timeless = dir.filePath("amica_notime.fits");
    ASSERT_EQ(fitstest::writeCapturedImage(first, "2005-10-13T19:03:00.000", 8), 0);
    ASSERT_EQ(fitstest::writeCapturedImage(second, "2005-10-13T19:13:30", 8), 0);
    ASSERT_EQ(fitstest::writeCapturedImage(gap, "2005-10-13T19:08:00", 8), 0);
    ASSERT_EQ(fitstest::writeCapturedImage(timeless, nullptr, 8), 0);

    QTest::mouseClick(projects->viewport(), Qt::LeftButton, {}, projects->visualItemRect(projects->item(0, 0)).center());
    answerer.chooseFiles({first, gap, timeless, second});
    QTest::mouseClick(db->findChild<QPushButton*>("AddImagesPushButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle(db));
    ASSERT_EQ(answerer.fileDialogs.size(), 1);
    EXPECT_EQ(answerer.fileDialogs[0].title, "Open Kernels or Kernel List Files");
    EXPECT_EQ(answerer.fileDialogs[0].filters, QStringList{"Spice Kernel Files(*.fit *.fits)"});
    ASSERT_EQ(answerer.messages.size(), 1) << qPrintable(answerer.messages.join("\n"));
    const QString report = answerer.messages.first();
    EXPECT_TRUE(report.contains("amica_1908.fits")) << qPrintable(report);
    EXPECT_TRUE(report.contains("amica_notime.fits")) << qPrintable(report);
    EXPECT_FALSE(report.contains("amica_1903.fits")) << qPrintable(report);
    EXPECT_FALSE(report.contains("amica_1913.fits")) << qPrintable(report);
    // The project's image list shows what was added, and only that.
    QStringList listed;
    for (int row = 0; row < images->count(); ++row)
        listed << images->item(row)->data(Qt::UserRole).toString();
    EXPECT_EQ(listed, (QStringList{first, second}));

    // The file, read on a connection of its own.
    SqlReadBack sql(dbFile);
    ASSERT_TRUE(sql.isOpen());
    const QVector<QVariantList> projectRows = sql.rows("SELECT * FROM Projects");
    ASSERT_EQ(projectRows.size(), 1);
    // Besides the project's own IK and DSK, the kernels it was made with;
    // the other instrument kernels describe other instruments.
    QString otherKernels;
    for (const QString& f : main.loadState.allLoadedFiles)
        if (!f.endsWith(".ti") && f != dsk)
            otherKernels += f + ",";
    EXPECT_EQ(projectRows[0], (QVariantList{project, ik, dsk, "1.00", otherKernels}));
    const QString polygons = "\"" + project + "\"";
    const QString imageTable = "\"" + project + "Images\"";
    EXPECT_EQ(sql.rows("SELECT COUNT(*), MIN(PolygonID), MAX(PolygonID) FROM " + polygons).value(0),
              (QVariantList{49152, 1, 49152}));

    const QVector<QVariantList> imageRows = sql.rows("SELECT Image, PolygonID, ObservedTime FROM " + imageTable);
    ASSERT_EQ(imageRows.size(), 2);
    EXPECT_EQ(imageRows[0].value(0).toString(), first);
    EXPECT_EQ(imageRows[0].value(2).toString(), "2005-10-13T19:03:00.000");
    EXPECT_EQ(imageRows[1].value(0).toString(), second);
    EXPECT_EQ(imageRows[1].value(2).toString(), "2005-10-13T19:13:30");

    const QVector<QVector4D>& vertices = main.ui->GLwidget->targetModel.model.vertices;
    ASSERT_EQ(vertices.size(), 3 * 49152);
    // Each plate's outward normal as text of at most six significant
    // digits: the unit normal of the same triangle of the OBJ model (whose
    // float coordinates agree with the DSK's to about 1e-7 km).
    for (int plate : {1, 777, 24576, 49152}) {
        SCOPED_TRACE(plate);
        const QVariantList texts = sql.rows("SELECT NormalVectorX, NormalVectorY, NormalVectorZ FROM " + polygons +
                                            " WHERE PolygonID = " + QString::number(plate))
                                       .value(0);
        ASSERT_EQ(texts.size(), 3);
        const Vec a = vertexOf(vertices[3 * (plate - 1)]), b = vertexOf(vertices[3 * (plate - 1) + 1]),
                  c = vertexOf(vertices[3 * (plate - 1) + 2]);
        const Vec n = cross(sub(b, a), sub(c, a));
        const double length = std::sqrt(dot(n, n));
        for (int i = 0; i < 3; ++i) {
            const QString text = texts[i].toString();
            EXPECT_NEAR(text.toDouble(), n[size_t(i)] / length, 1e-4) << qPrintable(text);
            QString digits = text.section('e', 0, 0);
            digits.remove('-').remove('.');
            while (digits.startsWith('0'))
                digits.remove(0, 1);
            EXPECT_LE(digits.size(), 6) << qPrintable(text);
        }
    }

    const char* utcs[] = {"2005-10-13T19:03:00", "2005-10-13T19:13:30"};
    QVector<QVector<int>> covered;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(utcs[i]);
        const QString image = imageRows[i].value(0).toString();
        QVector<int> plates;
        for (const QString& p : imageRows[i].value(1).toString().split(','))
            plates << p.toInt();
        covered << plates;
        ASSERT_GT(plates.size(), 1000);
        EXPECT_TRUE(std::is_sorted(plates.begin(), plates.end()));
        EXPECT_TRUE(std::adjacent_find(plates.begin(), plates.end()) == plates.end());
        // The two tables agree: exactly the image's plates list its path.
        const QStringList listing =
            sql.column("SELECT PolygonID FROM " + polygons + " WHERE ImageList LIKE '%" + image + ",%'");
        EXPECT_EQ(listing.size(), plates.size());

        // Independently of the coverage code: the plate the spacecraft sees
        // straight below it (first met on the ray toward Itokawa's centre,
        // which lies within a degree of the AMICA boresight at both epochs)
        // is covered, and the plate turned most squarely away is not.
        SpiceDouble et = 0, lt = 0, sc[3];
        str2et_c(utcs[i], &et);
        spkpos_c("HAYABUSA", et, "ITOKAWA_FIXED", "LT+S", "ITOKAWA", sc, &lt);
        const int centre = firstPlateOnRay(vertices, {sc[0], sc[1], sc[2]}, {-sc[0], -sc[1], -sc[2]});
        ASSERT_GT(centre, 0);
        EXPECT_TRUE(plates.contains(centre)) << centre;
        int away = 0;
        double lowest = 2;
        for (int k = 0; k < 49152; ++k) {
            const Vec a = vertexOf(vertices[3 * k]), b = vertexOf(vertices[3 * k + 1]), c = vertexOf(vertices[3 * k + 2]);
            const Vec nrm = cross(sub(b, a), sub(c, a));
            const double cosine = dot(nrm, {sc[0], sc[1], sc[2]}) / std::sqrt(dot(nrm, nrm) * dot({sc[0], sc[1], sc[2]}, {sc[0], sc[1], sc[2]}));
            if (cosine < lowest) {
                lowest = cosine;
                away = k + 1;
            }
        }
        EXPECT_FALSE(plates.contains(away)) << away;
    }

    // The region search. The user turns the model toward the spacecraft of
    // the first image with a drag, then switches the search on.
    QTest::mouseClick(db->findChild<QPushButton*>("ReadShapeModel"), Qt::LeftButton);
    SpiceDouble et = 0, lt = 0, sc[3];
    str2et_c(utcs[0], &et);
    spkpos_c("HAYABUSA", et, "ITOKAWA_FIXED", "LT+S", "ITOKAWA", sc, &lt);
    const double turnY = std::atan2(-sc[0], sc[2]) * 180 / M_PI;
    const double turnX = std::atan2(sc[1], std::hypot(sc[0], sc[2])) * 180 / M_PI;
    const QPoint from(100, 300);
    const QPoint to = from + QPoint(int(std::lround(turnY / 180 * 420)), int(std::lround(turnX / 180 * 420)));
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    for (const QPoint& p : {from + (to - from) / 2, to}) {
        QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    ViewCamera camera;
    camera.turnY = 180.0 * (to.x() - from.x()) / 420;
    camera.turnX = 180.0 * (to.y() - from.y()) / 420;

    auto* search = db->findChild<QPushButton*>("searchRegionPushButton");
    QTest::mouseClick(search, Qt::LeftButton);
    QTest::mouseClick(search, Qt::LeftButton);

    // A pixel whose pick square lies well inside one plate covered by the
    // first image, that plate being the first the pixel's ray meets.
    QVector<Vec> eyeVertices;
    for (const QVector4D& v : vertices)
        eyeVertices << camera.toEye(vertexOf(v));
    int target = 0;
    QPoint pixel;
    double bestInside = 0;
    for (int plate : covered[0]) {
        std::array<std::array<double, 2>, 3> tri;
        for (int j = 0; j < 3; ++j)
            tri[j] = ViewCamera::toWindow(eyeVertices[3 * (plate - 1) + j]);
        const double area = (tri[1][0] - tri[0][0]) * (tri[2][1] - tri[0][1]) -
                            (tri[2][0] - tri[0][0]) * (tri[1][1] - tri[0][1]);
        if (area <= 0)
            continue;
        const double cx = (tri[0][0] + tri[1][0] + tri[2][0]) / 3, cy = (tri[0][1] + tri[1][1] + tri[2][1]) / 3;
        const double wx = std::round(cx), wy = std::round(cy);
        if (wx < 5 || wx > 415 || wy < 5 || wy > 415 || !squareInside(tri, wx, wy, 0.75))
            continue;
        if (area <= bestInside)
            continue;
        int nearest = 0;
        double d = std::numeric_limits<double>::infinity();
        const Vec ray = ViewCamera::rayThrough(wx, wy);
        for (int k = 0; 3 * k + 2 < eyeVertices.size(); ++k) {
            const double s = rayDistance({0, 0, 0}, ray, eyeVertices[3 * k], eyeVertices[3 * k + 1], eyeVertices[3 * k + 2]);
            if (s < d) {
                d = s;
                nearest = k + 1;
            }
        }
        if (nearest != plate)
            continue;
        bestInside = area;
        target = plate;
        pixel = QPoint(int(wx), 420 - int(wy));
    }
    ASSERT_GT(target, 0);

    QTest::mouseClick(view, Qt::LeftButton, {}, pixel);
    // The first pick reads the map; the list comes when it is read.
    ASSERT_TRUE(waitUntilIdle(db));
    QStringList expected;
    for (const QString& image :
         sql.column("SELECT ImageList FROM " + polygons + " WHERE PolygonID = " + QString::number(target))
             .value(0)
             .split(',', Qt::SkipEmptyParts))
        expected << image;
    EXPECT_TRUE(expected.contains(first)) << target;
    EXPECT_EQ(listTexts(images), expected) << target;

    // A click beside the model finds nothing and changes nothing.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(listTexts(images), expected);

    // The image already there, a path holding a comma and a copy of the first
    // image under a new name: the first two are refused by name before their
    // coverage is computed, the copy covers the first image's plates and the
    // same pick, on the map kept since the first pick, now lists it too.
    const QString again = dir.filePath("amica_1903_again.fits");
    const QString comma = dir.filePath("amica,1903.fits");
    ASSERT_EQ(fitstest::writeCapturedImage(again, "2005-10-13T19:03:00.000", 8), 0);
    ASSERT_EQ(fitstest::writeCapturedImage(comma, "2005-10-13T19:03:00.000", 8), 0);
    answerer.chooseFiles({first, comma, again});
    QTest::mouseClick(db->findChild<QPushButton*>("AddImagesPushButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle(db));
    ASSERT_EQ(answerer.messages.size(), 2) << qPrintable(answerer.messages.join("\n"));
    const QString refusals = answerer.messages.last();
    EXPECT_TRUE(refusals.contains(first + " is already in the project")) << qPrintable(refusals);
    EXPECT_TRUE(refusals.contains(comma + ": the path holds a comma")) << qPrintable(refusals);
    EXPECT_FALSE(refusals.contains(again)) << qPrintable(refusals);
    const QVector<QVariantList> rowsNow = sql.rows("SELECT Image, PolygonID FROM " + imageTable);
    ASSERT_EQ(rowsNow.size(), 3);
    EXPECT_EQ(rowsNow[0], imageRows[0].mid(0, 2));
    EXPECT_EQ(rowsNow[2], (QVariantList{again, imageRows[0].value(1)}));
    // Each image stands once in each list of its plates.
    EXPECT_EQ(sql.column("SELECT COUNT(*) FROM " + polygons + " WHERE ImageList LIKE '%" + first + ",%" + first + ",%'"),
              QStringList{"0"});
    EXPECT_EQ(sql.column("SELECT COUNT(*) FROM " + polygons + " WHERE ImageList LIKE '%" + again + ",%'"),
              QStringList{QString::number(covered[0].size())});
    QTest::mouseClick(view, Qt::LeftButton, {}, pixel);
    EXPECT_EQ(listTexts(images), expected + QStringList{again}) << target;

    // The first image again, chosen through a link to its folder: refused,
    // naming the path it was recorded under.
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("imglink")));
    const QString linked = dir.filePath("imglink/amica_1903.fits");
    answerer.chooseFiles({linked});
    QTest::mouseClick(db->findChild<QPushButton*>("AddImagesPushButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntilIdle(db));
    ASSERT_EQ(answerer.messages.size(), 3) << qPrintable(answerer.messages.join("\n"));
    EXPECT_TRUE(answerer.messages.last().contains(linked + " is the file already in the project \"" + project +
                                                  "\" as " + first))
        << qPrintable(answerer.messages.last());
    EXPECT_EQ(sql.column("SELECT COUNT(*) FROM " + imageTable), QStringList{"3"});
    QTest::mouseClick(view, Qt::LeftButton, {}, pixel);
    EXPECT_EQ(listTexts(images), expected + QStringList{again}) << target;

    // The file opened again: the map read from it lists the same.
    QTest::mouseClick(main.ui->OpenDBpushButton, Qt::LeftButton);
    ASSERT_EQ(projects->rowCount(), 1);
    QTest::mouseClick(projects->viewport(), Qt::LeftButton, {}, projects->visualItemRect(projects->item(0, 0)).center());
    QTest::mouseClick(view, Qt::LeftButton, {}, pixel);
    ASSERT_TRUE(waitUntilIdle(db));
    EXPECT_EQ(listTexts(images), expected + QStringList{again}) << target;

    // The first image's plates in red, for a look at the window.
    clickListEntry(images, first);
    db->raise();
    QTest::qWait(300);
    QDir().mkpath(QUILL_ARTIFACT_DIR);
    const QString shot = QString(QUILL_ARTIFACT_DIR) + "/database-window.png";
    EXPECT_TRUE(db->screen()->grabWindow(db->winId()).save(shot)) << qPrintable(shot);
    EXPECT_EQ(answerer.messages.size(), 3) << qPrintable(answerer.messages.join("\n"));
}


// An SPK that puts HAYABUSA 90 degrees further round Itokawa (about J2000's
// z axis) than the real one does, over the first AMICA slice: loaded after
// the real SPKs, it wins, and the images see another side or nothing.
bool writeTurnedSpk(const QString& path)
{
    SpiceDouble first = 0, last = 0;
    str2et_c("2005-10-13T19:02:40", &first);
    str2et_c("2005-10-13T19:06:55", &last);
    std::vector<SpiceDouble> epochs;
    std::vector<std::array<SpiceDouble, 6>> states;
    SpiceErrorProbe probe;
    for (SpiceDouble et = first; et <= last + 1e-6; et += 5) {
        SpiceDouble s[6], lt = 0;
        spkezr_c("HAYABUSA", et, "J2000", "NONE", "ITOKAWA", s, &lt);
        epochs.push_back(et);
        states.push_back({-s[1], s[0], s[2], -s[4], s[3], s[5]});
    }
    SpiceInt handle = 0;
    const QByteArray name = QFile::encodeName(path);
    spkopn_c(name.constData(), "turned", 0, &handle);
    spkw09_c(handle, -130, 2025143, "J2000", first, epochs.back(), "HAYABUSA TURNED 90 DEG", 7, SpiceInt(epochs.size()),
             reinterpret_cast<SpiceDouble(*)[6]>(states.data()), epochs.data());
    spkcls_c(handle);
    return !probe.failed();
}

// Unloads a kernel when the test ends, however it ends: the pool is the
// process's, shared with the tests that follow.
struct UnloadAtEnd
{
    QByteArray file;
    ~UnloadAtEnd() { unload_c(file.constData()); }
};

TEST_F(DatabaseRoad, AnAddKeepsTheDataSetItStartedWith)
{
    using namespace hayabusa;
    QStringList kernels;
    for (const char* k : join({baseKernels(), {amicaIk}, amicaSlices()}))
        kernels << dataFile(k);
    const QString dsk = dataFile(itokawaDsk);
    main.loadDataSet(kernels + QStringList{dsk});
    ASSERT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));

    const QString turned = dir.filePath("turned hayabusa.bsp");
    ASSERT_TRUE(writeTurnedSpk(turned));
    const UnloadAtEnd unloadTurned{QFile::encodeName(turned)};

    // Five images in the first slice, and what each covers with the data set
    // as loaded: the coverage the window's own runs compute, here in one go
    // before anything else is loaded.
    const char* utcs[] = {"2005-10-13T19:03:00", "2005-10-13T19:04:00", "2005-10-13T19:05:00",
                          "2005-10-13T19:06:00", "2005-10-13T19:06:30"};
    QStringList imagePaths;
    QMap<QString, QString> expectedPlates;
    {
        ObservationSetup setup;
        setup.targetName = main.getTargetName_slot();
        setup.bodyFixedFrame = main.getBodyFixed_slot();
        setup.spacecraftName = main.getSCName_slot();
        setup.instrumentId = readInstrumentId(dataFile(amicaIk));
        const DskShape shape(dsk);
        for (const char* utc : utcs) {
            const QString image = dir.filePath(QString("amica %1.fits").arg(QString(utc).mid(11, 8).remove(':')));
            ASSERT_EQ(fitstest::writeCapturedImage(image, utc, 8), 0);
            const ImageCoverage coverage = computeImageCoverage(shape, utc, setup, image);
            ASSERT_TRUE(coverage.ok) << qPrintable(coverage.error);
            ASSERT_GT(coverage.plates.size(), 1000);
            QStringList plates;
            for (int p : coverage.plates)
                plates << QString::number(p);
            imagePaths << image;
            expectedPlates.insert(image, plates.join(','));
        }
    }

    const QString dbFile = dir.filePath("observations.db");
    ASSERT_TRUE(openTypedDatabase(dbFile));
    ObservationDataManagementDBMainWindow* db = main.dbWindow;
    auto* files = db->findChild<QListWidget*>("readFIleListWidget");
    auto* projects = db->findChild<QTableWidget*>("projectsTableWidget");
    SqlReadBack sql(dbFile);
    ASSERT_TRUE(sql.isOpen());

    // Adds the five images to a new project; when the run works on its
    // third image, `meddle` runs.
    auto addWhileMeddling = [&](const QString& project, const std::function<void()>& meddle) {
        clickListEntry(files, "amica31.ti");
        db->findChild<QLineEdit*>("projectLineEdit")->setText(project);
        QTest::mouseClick(db->findChild<QPushButton*>("MakepushButton"), Qt::LeftButton);
        ASSERT_TRUE(waitUntilIdle(db));
        const QList<QTableWidgetItem*> row = projects->findItems(project, Qt::MatchExactly);
        ASSERT_EQ(row.size(), 1);
        QTest::mouseClick(projects->viewport(), Qt::LeftButton, {}, projects->visualItemRect(row.first()).center());
        answerer.chooseFiles(imagePaths);
        QTest::mouseClick(db->findChild<QPushButton*>("AddImagesPushButton"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [db] {
                const auto* progress = db->findChild<QProgressDialog*>();
                // Its plates still being found, not yet recorded.
                return progress && progress->labelText().startsWith("Image 3 of 5")
                       && progress->labelText().endsWith("finding the plates it shows");
            },
            120000));
        meddle();
        ASSERT_TRUE(waitUntilIdle(db));
    };
    // What the project's image table holds: image -> plate list.
    auto recorded = [&sql](const QString& project) {
        QMap<QString, QString> plates;
        for (const QVariantList& r : sql.rows("SELECT Image, PolygonID FROM \"" + project + "Images\""))
            plates.insert(r.value(0).toString(), r.value(1).toString());
        return plates;
    };

    // The user loads the turned SPK through the main window's menu: refused,
    // with the reason, and nothing of it loaded.
    addWhileMeddling("refused", [&] {
        answerer.chooseFiles({turned});
        main.ui->action_Read_Kernels->trigger();
    });
    answerer.chooseFiles({});
    EXPECT_EQ(answerer.messages.size(), 1) << qPrintable(answerer.messages.join("\n"));
    const QString refusal = answerer.messages.value(0);
    EXPECT_TRUE(refusal.startsWith("Can't Load Kernel | ")) << qPrintable(refusal);
    EXPECT_TRUE(refusal.contains("the database window is adding images with the loaded data set"))
        << qPrintable(refusal);
    EXPECT_FALSE(kernelpool::holds(turned));
    EXPECT_FALSE(main.loadState.allLoadedFiles.contains(turned));
    // Every image, with what it covers without the load.
    const QMap<QString, QString> refused = recorded("refused");
    EXPECT_EQ(refused.keys().join('\n'), imagePaths.join('\n'));
    for (const QString& image : imagePaths) {
        SCOPED_TRACE(qPrintable(image));
        EXPECT_EQ(refused.value(image).count(',') + 1, expectedPlates.value(image).count(',') + 1);
        EXPECT_TRUE(refused.value(image) == expectedPlates.value(image));
    }

    // The run over, the same load goes through.
    answerer.chooseFiles({turned});
    main.ui->action_Read_Kernels->trigger();
    EXPECT_TRUE(kernelpool::holds(turned));
    EXPECT_EQ(answerer.messages.size(), 1) << qPrintable(answerer.messages.join("\n"));
    unloadKernel(QFile::encodeName(turned).constData());

    // A road that loads without asking: the run sees the pool change and
    // stops, the images computed before it recorded as they are, the others
    // named and not recorded at all.
    addWhileMeddling("stopped", [&] {
        std::string why;
        EXPECT_TRUE(furnishWhole(QFile::encodeName(turned).constData(), &why)) << why;
    });
    EXPECT_EQ(answerer.messages.size(), 2) << qPrintable(answerer.messages.join("\n"));
    const QString report = answerer.messages.value(answerer.messages.size() - 1);
    const QMap<QString, QString> stopped = recorded("stopped");
    for (const QString& image : imagePaths) {
        SCOPED_TRACE(qPrintable(image));
        if (stopped.contains(image)) {
            EXPECT_EQ(stopped.value(image).count(',') + 1, expectedPlates.value(image).count(',') + 1);
            EXPECT_TRUE(stopped.value(image) == expectedPlates.value(image));
            EXPECT_FALSE(report.contains(image)) << qPrintable(report);
        } else {
            EXPECT_TRUE(report.contains(image + ": not added: the loaded kernels changed")) << qPrintable(report);
            EXPECT_EQ(sql.column("SELECT COUNT(*) FROM \"stopped\" WHERE ImageList LIKE '%" + image + ",%'"),
                      QStringList{"0"});
        }
    }
    // The first two were placed before the load; the third was in hand.
    EXPECT_EQ(stopped.keys().join('\n'), imagePaths.mid(0, 2).join('\n'));
}

} // namespace
