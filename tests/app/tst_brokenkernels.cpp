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
#include "../support/kernelpool.h"
#include "../support/modalanswerer.h"
#include "../support/qtappsuite.h"
#include "../support/sqlreadback.h"
#include "../support/textkernels.h"
#include "../support/widgetclicks.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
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

#include <sys/stat.h>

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
        EXPECT_FALSE(kernelpool::holds(k)) << qPrintable(k);
    EXPECT_EQ(window.loadState.dskPlateCount, 49152);
    EXPECT_EQ(window.ui->startUTCdateTimeEdit->text(), "2005-10-13T19:02:36");
    EXPECT_EQ(window.ui->targetlabel->text(), "ITOKAWA");
    window.ui->startUTCdateTimeEdit->setDateTime(QDateTime(QDate(2005, 10, 13), QTime(19, 3, 0), Qt::UTC));
    EXPECT_EQ(window.ui->UTCtime->text(), "2005-10-13T19:03:00");
    EXPECT_FALSE(window.ui->phaselabel->text().isEmpty());
}

// Kernels are listed and loaded, each box cleared, and the file then damaged
// on disk (or, for a text kernel, rewritten to bring what the toolkit cannot
// take) before the user checks the box again.
TEST_F(BrokenKernels, ALoadBoxRefusesAKernelDamagedSinceItWasListed)
{
    MainWindow window;
    const QString ck = dir.filePath("attitude copy.bc");
    const QString pck = dir.filePath("radii.tpc");
    const QString meta = dir.filePath("set's kernels.tm");
    const QString extraLsk = dir.filePath("extra leapseconds.tls");
    ASSERT_TRUE(QFile::copy(shared(hayabusa::amicaCk0), ck));
    ASSERT_TRUE(QFile::copy(shared(hayabusa::pck), pck));
    ASSERT_TRUE(QFile::copy(shared(hayabusa::lsk), extraLsk));
    ASSERT_EQ(textkernels::write(meta, "KPL/MK", dir.path(), {"extra leapseconds.tls"}), meta);
    const QStringList listed{shared(hayabusa::lsk), shared(hayabusa::sclk), ck, pck, meta};
    window.loadDataSet(listed);
    ASSERT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
    window.ui->action_Kernel->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.kernelWindow));
    auto* table = window.kernelWindow->findChild<QTableWidget*>("kerneltableWidget");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), listed.size());

    QByteArray damagedCk = damagedkernels::readAll(shared(hayabusa::amicaCk0));
    damagedkernels::named("ck-summary-count.bc").change(damagedCk);
    const QString ckReason = damagedkernels::named("ck-summary-count.bc").reasonPart;
    const QString namedCk = writeBytes(dir.filePath("damaged attitude.bc"), damagedCk);
    ASSERT_FALSE(namedCk.isEmpty());
    const struct
    {
        const char* what;
        QString path;
        QByteArray damaged;   // the file's new bytes, or
        QStringList nowNames; // the files the meta-kernel now names
        QStringList said;     // pieces of the warning
    } cases[] = {
        {"a damaged CK", ck, damagedCk, {}, {ck + ": " + ckReason}},
        // An EK whose directory record points at itself: the toolkit would
        // never return from loading it.
        {"an EK written over the CK", ck, damagedkernels::readAll(fixture("ek-directory-loop-hangs.bes")), {},
         {ck + ": it is an events kernel (EK, ID word DAS/EK), which the application does not use"}},
        {"a text kernel with a malformed assignment", pck, "KPL/PCK\n\\begindata\n= 5\n", {}, {pck + ": ", "SPICE("}},
        {"a meta-kernel naming a missing file after a sound one", meta, {}, {"extra leapseconds.tls", "missing.bsp"},
         {meta + ": ", dir.filePath("missing.bsp")}},
        {"a meta-kernel naming a damaged CK after a sound file", meta, {},
         {"extra leapseconds.tls", "damaged attitude.bc"},
         {meta + ": " + namedCk + ", named by " + meta + ": " + ckReason}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int row = listed.indexOf(c.path);
        auto* box = qobject_cast<QCheckBox*>(table->cellWidget(row, 2));
        ASSERT_NE(box, nullptr);
        // A box an earlier case left refused is clear already.
        if (box->isChecked())
            clickCheckBox(box);
        ASSERT_FALSE(box->isChecked());
        EXPECT_FALSE(kernelpool::holds(c.path));

        if (c.damaged.isEmpty())
            ASSERT_EQ(textkernels::write(meta, "KPL/MK", dir.path(), c.nowNames), meta);
        else
            ASSERT_EQ(writeBytes(c.path, c.damaged), c.path);
        const SpiceInt before = kernelpool::count();
        answerer.messages.clear();
        clickCheckBox(box);

        ASSERT_EQ(answerer.messages.size(), 1);
        const QString& said = answerer.messages.first();
        EXPECT_TRUE(said.startsWith("Can't Load Kernel | QUILLNOVA2 can't load this file:")) << qPrintable(said);
        for (const QString& piece : c.said)
            EXPECT_TRUE(said.contains(piece)) << qPrintable(said) << "\n lacks " << qPrintable(piece);
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(kernelpool::holds(c.path));
        EXPECT_EQ(kernelpool::count(), before);
        EXPECT_FALSE(failed_c());
    }
    // Nor are the files the refused meta-kernel named; the kernels the boxes
    // did not touch are still there.
    EXPECT_FALSE(kernelpool::holds(extraLsk));
    EXPECT_FALSE(kernelpool::holds(namedCk));
    EXPECT_TRUE(kernelpool::holds(shared(hayabusa::lsk)));
    EXPECT_TRUE(kernelpool::holds(shared(hayabusa::sclk)));
}

// Kinds the application does not use (EKs, which hang or stop the toolkit
// as it loads them) and names of what is no file, on each road a file comes
// by: chosen, in a kernel list file, and named by a meta-kernel. Each is
// refused with what it is; the set loads.
TEST_F(BrokenKernels, KindsTheApplicationDoesNotUseAndNoFilesAreRefusedOnEveryRoad)
{
    MainWindow window;
    QStringList good;
    for (const QString& k : amicaKernels()) {
        good << dir.filePath(QFileInfo(k).fileName());
        ASSERT_TRUE(QFile::copy(k, good.last()));
    }
    const QString ekReason = QStringLiteral("it is an events kernel (EK, ID word DAS/EK), which the application "
                                            "does not use");
    const QString hangingEk = dir.filePath("ek-directory-loop-hangs.bes");
    const QString stoppingEk = dir.filePath("ek-reserved-records-4.bes");
    ASSERT_TRUE(QFile::copy(fixture("ek-directory-loop-hangs.bes"), hangingEk));
    ASSERT_TRUE(QFile::copy(fixture("ek-reserved-records-4.bes"), stoppingEk));
    const QString folder = dir.filePath("a folder.bsp");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = dir.filePath("pipe.bc");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString namingEk = textkernels::write(dir.filePath("events.tm"), "KPL/MK", dir.path(),
                                                {"ek-reserved-records-4.bes"});
    const QString namingFifo = textkernels::write(dir.filePath("pipe.tm"), "KPL/MK", dir.path(), {"pipe.bc"});
    ASSERT_FALSE(namingEk.isEmpty() || namingFifo.isEmpty());
    const QString listFile = writeBytes(dir.filePath("kernels.txt"),
                                        (good + QStringList{stoppingEk, folder, fifo}).join('\n').toUtf8());
    ASSERT_FALSE(listFile.isEmpty());

    QStringList listed;
    QObject::connect(&window, &MainWindow::setKernelList_signal, [&listed](QStringList l) { listed = l; });
    window.loadDataSet({hangingEk, listFile, namingEk, namingFifo});

    ASSERT_EQ(answerer.messages.size(), 1) << qPrintable(answerer.messages.join("\n"));
    const QString& said = answerer.messages.first();
    for (const QString& piece :
         {hangingEk + ": " + ekReason, stoppingEk + ": " + ekReason, folder + ": it is a folder, not a file",
          fifo + ": it is a FIFO (named pipe), not a file",
          namingEk + ": " + stoppingEk + ", named by " + namingEk + ": " + ekReason,
          namingFifo + ": " + fifo + ", named by " + namingFifo + ": it is a FIFO (named pipe), not a file"})
        EXPECT_TRUE(said.contains(piece)) << qPrintable(said) << "\n lacks " << qPrintable(piece);
    EXPECT_EQ(listed, good);
    for (const QString& k : {hangingEk, stoppingEk, namingEk, namingFifo})
        EXPECT_FALSE(kernelpool::holds(k)) << qPrintable(k);
}

// The shared Phobos DSK with an ID word that names another DAS kind and the
// pointer to its first segment (integer word 2, in the first integer record,
// which the directory record's cluster list places) sent past the file's end.
QByteArray dskCalledAnotherKind()
{
    using damagedkernels::intAt;
    QByteArray bytes = damagedkernels::readAll(shared(hayabusa::phobosDsk));
    const int directory = 1 + intAt(bytes, damagedkernels::dasReservedRecords)
                          + intAt(bytes, damagedkernels::dasCommentRecords);
    // Word 9 is the first cluster's kind (1 characters, 2 doubles, 3
    // integers), the words after it the clusters' record counts; the kinds
    // follow one another in that order, round again.
    int kind = intAt(bytes, directory * 1024 + 8 * 4);
    int record = directory + 1;
    for (int word = 9; kind != 3; ++word, kind = kind % 3 + 1)
        record += intAt(bytes, directory * 1024 + word * 4);
    bytes.replace(0, 8, "DAS/EK  ");
    damagedkernels::putInt(bytes, record * 1024 + 4, 100000);
    return bytes;
}

// The shared Phobos DSK with its first vertex's x set to 1e20 km: the
// database window's own finer index of the plates would take it as it is,
// and Add images would then never finish.
QByteArray dskWithAFarVertex()
{
    QByteArray bytes = damagedkernels::readAll(shared(hayabusa::phobosDsk));
    SpiceInt handle = 0;
    SpiceDLADescr dla{};
    SpiceBoolean found = SPICEFALSE;
    dasopr_c(QFile::encodeName(shared(hayabusa::phobosDsk)).constData(), &handle);
    dlabfs_c(handle, &dla, &found);
    SpiceDouble vertex[1][3] = {};
    SpiceInt n = 0;
    dskv02_c(handle, &dla, 1, 1, &n, vertex);
    dascls_c(handle);
    const int at = bytes.indexOf(QByteArray(reinterpret_cast<const char*>(vertex[0]), sizeof vertex[0]));
    if (failed_c() || n != 1 || at < 0)
        return QByteArray();
    damagedkernels::putDouble(bytes, at, 1e20);
    return bytes;
}

TEST_F(BrokenKernels, TheDatabaseWindowRefusesADamagedShapeModel)
{
    const QString ik = writeBytes(dir.filePath("amica.ti"), "\\begindata\n  NAIF_INSTRUMENT_ID = -130102\n");
    const QString shape = dir.filePath("shape.bds");
    ASSERT_TRUE(QFile::copy(shared(hayabusa::phobosDsk), shape));
    const QString stopping = damagedkernels::write(damagedkernels::named("dsk-comments-3.bds"), dir.path());
    const QString otherKind = writeBytes(dir.filePath("another kind.bds"), dskCalledAnotherKind());
    const QString farVertex = writeBytes(dir.filePath("far vertex.bds"), dskWithAFarVertex());
    ASSERT_FALSE(ik.isEmpty() || stopping.isEmpty() || otherKind.isEmpty() || farVertex.isEmpty());

    ObservationDataManagementDBMainWindow window;
    // The main window's answer: the target the project's model must show.
    QObject::connect(&window, &ObservationDataManagementDBMainWindow::getTargetName_signal,
                     [] { return QString("PHOBOS"); });
    const QString database = dir.filePath("observations.db");
    window.openDBWindow_slot(database);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Make and Add images run with the window's controls disabled; the user
    // waits for them to come back.
    auto waitUntilIdle = [&window] {
        EXPECT_TRUE(QTest::qWaitFor([&window] { return window.centralWidget()->isEnabled(); }, 60000));
    };
    auto make = [&](const QString& name) {
        child<QLineEdit>(&window, "projectLineEdit")->setText(name);
        QTest::mouseClick(child<QPushButton>(&window, "MakepushButton"), Qt::LeftButton);
        waitUntilIdle();
    };
    auto* files = child<QListWidget>(&window, "readFIleListWidget");
    auto* table = child<QTableWidget>(&window, "projectsTableWidget");

    // A project made on the sound model, whose file is damaged later.
    window.sendLoadKernels_slot({ik, shape});
    clickListEntry(files, 0); // the user names the instrument kernel
    make("made");
    ASSERT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join("\n"));
    ASSERT_EQ(table->rowCount(), 1);
    const QByteArray sound = damagedkernels::readAll(shape);
    const QString image = writeBytes(dir.filePath("image.fits"), "not read");

    const struct
    {
        const char* what;
        QString damaged;
        const char* reasonPart;
    } cases[] = {
        {"a DSK that stops the toolkit", stopping, damagedkernels::named("dsk-comments-3.bds").reasonPart},
        {"a DSK whose ID word names another DAS kind", otherKind, ""},
        {"a DSK with a vertex far out of its bounds", farVertex, "vertex 1 lies outside the segment's vertex bounds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Make on the damaged model: refused by name, nothing made.
        answerer.messages.clear();
        window.sendLoadKernels_slot({ik, c.damaged});
        clickListEntry(files, 0);
        make("refused");
        ASSERT_EQ(answerer.messages.size(), 1);
        EXPECT_TRUE(answerer.messages.first().contains(c.damaged + " cannot be read: " + c.reasonPart))
            << qPrintable(answerer.messages.first());
        {
            SqlReadBack db(database);
            EXPECT_EQ(db.column("SELECT COUNT(*) FROM Projects"), QStringList{"1"});
        }

        // Add images on the project whose model is now damaged: nothing is
        // placed on it.
        ASSERT_EQ(writeBytes(shape, damagedkernels::readAll(c.damaged)), shape);
        table->setCurrentCell(0, 0);
        answerer.chooseFiles({image});
        QTest::mouseClick(child<QPushButton>(&window, "AddImagesPushButton"), Qt::LeftButton);
        waitUntilIdle();
        ASSERT_EQ(answerer.messages.size(), 2) << qPrintable(answerer.messages.join("\n"));
        EXPECT_TRUE(answerer.messages.last().contains("No image was added")) << qPrintable(answerer.messages.last());
        EXPECT_TRUE(answerer.messages.last().contains(shape + " cannot be read: " + c.reasonPart))
            << qPrintable(answerer.messages.last());
        ASSERT_EQ(writeBytes(shape, sound), shape);
    }
}

// Text kernels that bring files of their own (KERNELS_TO_LOAD), one of them
// damaged: a meta-kernel naming a damaged SPK beside a sound one, and an
// instrument kernel naming a damaged DSK. Each is refused with the file that
// failed and the text kernel that named it; the rest of the set loads.
TEST_F(BrokenKernels, TextKernelsNamingDamagedFilesAreRefusedWithBothNames)
{
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QStringList good;
    for (const QString& k : amicaKernels()) {
        good << dir.filePath(QFileInfo(k).fileName());
        ASSERT_TRUE(QFile::copy(k, good.last()));
    }
    const QString spareSpk = dir.filePath("spare ephemeris.bsp");
    ASSERT_TRUE(QFile::copy(shared(hayabusa::nirsSpk0), spareSpk));
    const QString damagedSpk = dir.filePath("spk-summary-count-huge.bsp");
    ASSERT_TRUE(QFile::copy(fixture("spk-summary-count-huge.bsp"), damagedSpk));
    const QString damagedDsk = damagedkernels::write(damagedkernels::named("dsk-comments-3.bds"), dir.path());
    ASSERT_FALSE(damagedDsk.isEmpty());
    const QString meta = textkernels::write(dir.filePath("set's kernels.tm"), "KPL/MK", dir.path(),
                                            {"spare ephemeris.bsp", "spk-summary-count-huge.bsp"});
    const QString ik = textkernels::write(dir.filePath("camera and shape.ti"), "KPL/IK", dir.path(),
                                          {"dsk-comments-3.bds"}, "INS-130102_PIXEL_SAMPLES = ( 1024 )\n");
    ASSERT_FALSE(meta.isEmpty() || ik.isEmpty());
    const QString listFile =
        writeBytes(dir.filePath("kernels.txt"), (good + QStringList{meta, ik}).join('\n').toUtf8());
    ASSERT_FALSE(listFile.isEmpty());

    QStringList listed;
    QObject::connect(&window, &MainWindow::setKernelList_signal, [&listed](QStringList l) { listed = l; });
    const SpiceInt before = kernelpool::count();
    window.loadDataSet({listFile});

    ASSERT_EQ(answerer.messages.size(), 1) << qPrintable(answerer.messages.join("\n"));
    const QString& said = answerer.messages.first();
    EXPECT_TRUE(said.startsWith("Can't Load Kernel | ")) << qPrintable(said);
    EXPECT_TRUE(said.contains(meta + ": " + damagedSpk + ", named by " + meta + ": ")) << qPrintable(said);
    EXPECT_TRUE(said.contains(ik + ": " + damagedDsk + ", named by " + ik + ": ")) << qPrintable(said);

    // Neither text kernel nor anything it names is loaded; the set is.
    EXPECT_EQ(listed, good);
    for (const QString& k : {meta, ik, spareSpk, damagedSpk, damagedDsk})
        EXPECT_FALSE(kernelpool::holds(k)) << qPrintable(k);
    EXPECT_EQ(kernelpool::count(), before + good.size());
    EXPECT_EQ(window.ui->targetlabel->text(), "ITOKAWA");
    EXPECT_EQ(window.ui->startUTCdateTimeEdit->text(), "2005-10-13T19:02:36");
}

} // namespace
