// Damaged kernels and DSKs as a new user meets them, through the windows: a
// data set whose kernel list mixes the real kernels with SPKs, CKs and DSKs
// that would abort or hang the toolkit, a Load box checked on a kernel that
// was damaged after it was listed, and the observation database opening a
// damaged shape model for Make and Add images. The application must stay up
// (this test's process is the application), load the good kernels and name
// each bad one.
#include "kernelmainwindow.h"
#include "mainwindow.h"
#include "observationdatamanagementdbmainwindow.h"
#include "ui_mainwindow.h"

#include "../support/damagedkernels.h"
#include "../support/modalanswerer.h"
#include "../support/qtappsuite.h"
#include "../support/sqlreadback.h"
#include "../support/widgetclicks.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include <memory>

namespace {

using damagedkernels::fixture;
using damagedkernels::shared;

// The AMICA image's kernels, in the order a user lists them.
QStringList amicaKernels()
{
    using namespace hayabusa;
    QStringList files;
    for (const char* k : join({baseKernels(), {amicaIk, amicaAddendum, nirsIk}, amicaSlices()}))
        files << shared(k);
    return files;
}

bool toolkitHolds(const QString& path)
{
    char type[32] = {};
    char source[256] = {};
    SpiceInt handle = 0;
    SpiceBoolean found = SPICEFALSE;
    kinfo_c(QFile::encodeName(path).constData(), sizeof type, sizeof source, type, source, &handle, &found);
    return found != SPICEFALSE;
}

QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return QString();
    return path;
}

class BrokenKernels : public QtAppSuite
{
protected:
    void SetUp() override
    {
        kclear_c();
        ASSERT_TRUE(dir.isValid());
    }

    QTemporaryDir dir;
    ModalAnswerer answerer;
};

TEST_F(BrokenKernels, TheMainWindowLoadsTheGoodKernelsAndNamesEachBadOne)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QString countSpk = fixture("spk-summary-count-huge.bsp");
    const QString reservedDsk = fixture("dsk-reserved-records-4.bds");
    const QString hangingDsk = fixture("dsk-comment-records-32-hangs.bds");
    const QString countCk = damagedkernels::write(damagedkernels::named("ck-summary-count.bc"), dir.path());
    const QString nextCk = damagedkernels::write(damagedkernels::named("ck-next-beyond.bc"), dir.path());
    const QString niSpk = damagedkernels::write(damagedkernels::named("spk-ni.bsp"), dir.path());
    const QString stoppingDsk = damagedkernels::write(damagedkernels::named("dsk-comments-3.bds"), dir.path());
    ASSERT_FALSE(countCk.isEmpty() || nextCk.isEmpty() || niSpk.isEmpty() || stoppingDsk.isEmpty());

    // The list interleaves the bad files with copies of the real ones. It
    // names files of the temporary folder only, written as list files are
    // read (Shift_JIS), whatever the project's path holds; the fixtures go
    // there too.
    QStringList good;
    for (const QString& k : amicaKernels()) {
        good << dir.filePath(QFileInfo(k).fileName());
        ASSERT_TRUE(QFile::copy(k, good.last()));
    }
    const QString listedSpk = dir.filePath("spk-summary-count-huge.bsp");
    ASSERT_TRUE(QFile::copy(countSpk, listedSpk));
    const QStringList bad{listedSpk, countCk, nextCk, niSpk, stoppingDsk};
    QStringList lines;
    for (int i = 0; i < good.size(); ++i) {
        lines << good.at(i);
        if (i < bad.size())
            lines << bad.at(i);
    }
    const QString listFile =
        writeBytes(dir.filePath("kernels.txt"), QTextCodec::codecForName("Shift_JIS")->fromUnicode(lines.join('\n')));
    ASSERT_FALSE(listFile.isEmpty());

    QStringList listed;
    QObject::connect(&window, &MainWindow::setKernelList_signal, [&listed](QStringList l) { listed = l; });
    window.loadDataSet({reservedDsk, listFile, shared(hayabusa::itokawaDsk), hangingDsk});

    ASSERT_EQ(answerer.messages.size(), 1) << qPrintable(answerer.messages.join("\n"));
    const QString& said = answerer.messages.first();
    EXPECT_TRUE(said.startsWith("Can't Load Kernel | ")) << qPrintable(said);
    for (const QString& stopped : {reservedDsk, stoppingDsk})
        EXPECT_TRUE(said.contains(stopped + ": the toolkit stopped reading it")) << qPrintable(said);
    EXPECT_TRUE(said.contains(listedSpk + ": summary record 4 claims")) << qPrintable(said);
    EXPECT_TRUE(said.contains(countCk + ": summary record 3 claims")) << qPrintable(said);
    EXPECT_TRUE(said.contains(hangingDsk + ": reading it did not finish in 5 s")) << qPrintable(said);
    EXPECT_TRUE(said.contains(nextCk + ": summary record 3 names record 1000000")) << qPrintable(said);
    EXPECT_TRUE(said.contains(niSpk + ": its segment summaries (ND 2, NI 250)")) << qPrintable(said);

    // The good kernels are loaded and listed, the good DSK opened, and the
    // window works on them.
    EXPECT_EQ(listed, good);
    for (const QString& k : bad)
        EXPECT_FALSE(toolkitHolds(k)) << qPrintable(k);
    EXPECT_EQ(window.loadState.dskPlateCount, 49152);
    EXPECT_EQ(window.ui->startUTCdateTimeEdit->text(), "2005-10-13T19:02:36");
    EXPECT_EQ(window.ui->targetlabel->text(), "ITOKAWA");
    window.ui->startUTCdateTimeEdit->setDateTime(QDateTime(QDate(2005, 10, 13), QTime(19, 3, 0), Qt::UTC));
    EXPECT_EQ(window.ui->UTCtime->text(), "2005-10-13T19:03:00");
    EXPECT_FALSE(window.ui->phaselabel->text().isEmpty());
}

// A kernel is listed and loaded, its box cleared, and the file then damaged
// on disk before the box is checked again.
TEST_F(BrokenKernels, ALoadBoxRefusesAKernelDamagedSinceItWasListed)
{
    MainWindow window;
    const QString ck = dir.filePath("attitude copy.bc");
    ASSERT_TRUE(QFile::copy(shared(hayabusa::amicaCk0), ck));
    window.loadDataSet({shared(hayabusa::lsk), shared(hayabusa::sclk), ck});
    ASSERT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
    ASSERT_TRUE(toolkitHolds(ck));

    auto* table = window.kernelWindow->findChild<QTableWidget*>("kerneltableWidget");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 3);
    auto* box = qobject_cast<QCheckBox*>(table->cellWidget(2, 2));
    ASSERT_NE(box, nullptr);
    box->setChecked(false);
    EXPECT_FALSE(toolkitHolds(ck));

    QFile::remove(ck);
    ASSERT_EQ(damagedkernels::write(damagedkernels::named("ck-summary-count.bc"), dir.path()),
              dir.filePath("ck-summary-count.bc"));
    ASSERT_TRUE(QFile::rename(dir.filePath("ck-summary-count.bc"), ck));
    box->setChecked(true);

    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages.first().contains(ck + ": summary record 3 claims"))
        << qPrintable(answerer.messages.first());
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(toolkitHolds(ck));
    // The kernels the box did not touch are still there.
    EXPECT_TRUE(toolkitHolds(shared(hayabusa::lsk)));
}

TEST_F(BrokenKernels, TheDatabaseWindowRefusesADamagedShapeModel)
{
    const QString ik = writeBytes(dir.filePath("amica.ti"), "\\begindata\n  NAIF_INSTRUMENT_ID = -130102\n");
    const QString shape = dir.filePath("shape.bds");
    ASSERT_TRUE(QFile::copy(shared(hayabusa::phobosDsk), shape));
    const QString damaged = damagedkernels::write(damagedkernels::named("dsk-comments-3.bds"), dir.path());
    ASSERT_FALSE(ik.isEmpty() || damaged.isEmpty());

    ObservationDataManagementDBMainWindow window;
    // The main window's answer: the target the project's model must show.
    QObject::connect(&window, &ObservationDataManagementDBMainWindow::getTargetName_signal,
                     [] { return QString("PHOBOS"); });
    const QString database = dir.filePath("observations.db");
    window.openDBWindow_slot(database);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto make = [&](const QString& name) {
        child<QLineEdit>(&window, "projectLineEdit")->setText(name);
        QTest::mouseClick(child<QPushButton>(&window, "MakepushButton"), Qt::LeftButton);
    };
    auto* files = child<QListWidget>(&window, "readFIleListWidget");

    // Make on the damaged model: refused by name, nothing made.
    window.sendLoadKernels_slot({ik, damaged});
    clickListEntry(files, 0); // the user names the instrument kernel
    make("refused");
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages.first().contains(damaged)) << qPrintable(answerer.messages.first());
    EXPECT_TRUE(answerer.messages.first().contains("the toolkit stopped reading it"))
        << qPrintable(answerer.messages.first());
    {
        SqlReadBack db(database);
        EXPECT_EQ(db.column("SELECT COUNT(*) FROM Projects"), QStringList{"0"});
    }

    // A project made on the sound model whose file is then damaged: Add
    // images places nothing on it.
    window.sendLoadKernels_slot({ik, shape});
    clickListEntry(files, 0);
    make("made");
    ASSERT_EQ(answerer.messages.size(), 1) << qPrintable(answerer.messages.join("\n"));
    auto* table = child<QTableWidget>(&window, "projectsTableWidget");
    ASSERT_EQ(table->rowCount(), 1);
    table->setCurrentCell(0, 0);
    QFile::remove(shape);
    ASSERT_TRUE(QFile::copy(damaged, shape));
    const QString image = writeBytes(dir.filePath("image.fits"), "not read");
    answerer.chooseFiles({image});
    QTest::mouseClick(child<QPushButton>(&window, "AddImagesPushButton"), Qt::LeftButton);
    ASSERT_EQ(answerer.messages.size(), 2) << qPrintable(answerer.messages.join("\n"));
    EXPECT_TRUE(answerer.messages.last().contains("No image was added")) << qPrintable(answerer.messages.last());
    EXPECT_TRUE(answerer.messages.last().contains(shape + " cannot be read: the toolkit stopped reading it"))
        << qPrintable(answerer.messages.last());
}

} // namespace
