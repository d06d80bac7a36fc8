// Loading of data sets on the real Hayabusa kernels, with small fixtures made
// here for kernel list files, broken input and model routing. Runs under two
// time zones (see CMakeLists.txt): nothing in a load may depend on local time.
#include "datasetloader.h"
#include "kernelpoolhold.h"
#include "spicetoolkit.h"

#include "../support/damagedkernels.h"
#include "../support/hayabusadata.h"
#include "../support/kernelpool.h"
#include "../support/opendescriptors.h"
#include "../support/textkernels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>

#include <cmath>
#include <ostream>
#include <tuple>

// Readable failure messages for Qt strings.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using Kind = DataSetLoadEvent::Kind;

QString shared(const char* relative) { return QString::fromStdString(hayabusa::dataPath(relative)); }

const QString lsk = shared(hayabusa::lsk);
const QString pck = shared(hayabusa::pck);
const QString de405s = shared(hayabusa::de405s);
const QString sclk = shared(hayabusa::sclk);
const QString hpFk = shared(hayabusa::hpFk);
const QString itokawaFk = shared(hayabusa::itokawaFk);
const QString itokawaPck = shared(hayabusa::itokawaPck);
const QString amicaIk = shared(hayabusa::amicaIk);
const QString nirsIk = shared(hayabusa::nirsIk);
const QString amicaAddendum = shared(hayabusa::amicaAddendum);
const QString amicaSpk0 = shared(hayabusa::amicaSpk0);
const QString amicaSpk1 = shared(hayabusa::amicaSpk1);
const QString nirsSpk0 = shared(hayabusa::nirsSpk0);
const QString nirsSpk1 = shared(hayabusa::nirsSpk1);
const QString amicaCk0 = shared(hayabusa::amicaCk0);
const QString amicaCk1 = shared(hayabusa::amicaCk1);
const QString itokawaObj = shared(hayabusa::itokawaObj);
const QString itokawaMtl = shared(hayabusa::itokawaMtl);
const QString itokawaDsk = shared(hayabusa::itokawaDsk);
const QString phobosDsk = shared(hayabusa::phobosDsk);

// Windows of the AMICA and NIRS slices for the spacecraft (SOURCES.md).
constexpr double amicaStartEt = 182502219.476;
constexpr double amicaEndEt = 182502998.190;
constexpr double nirsStartEt = 180485787.354;

// UTC 2000-01-01T11:58:55.816 (ET 0) in Unix seconds. TAI-UTC stays 32 s
// from 1999 to the end of 2005, so inside that span an ET that is a whole
// UTC second maps to Unix seconds by this offset alone.
constexpr double unixSecondsAtJ2000 = 946727935.816;

QStringList kinds(const DataSetLoadEvents& events)
{
    static const char* names[] = {"SpacecraftFound", "InstrumentItemAdded", "CoverageChanged",
                                  "FrameLabelChanged", "KernelListReady", "TargetLabelChanged",
                                  "FrameSelected", "TargetSelected", "TimeResent", "StartTimeShown",
                                  "InstrumentGroupTitled", "FirstInstrumentResent", "SpacecraftMaterial",
                                  "TargetMaterial", "SpacecraftModel", "TargetModel", "Warning", "ConsoleLine",
                                  "StatusMessage"};
    QStringList out;
    for (const DataSetLoadEvent& e : events)
        out << QString::fromLatin1(names[e.kind]);
    return out;
}

QVector<DataSetLoadEvent> ofKind(const DataSetLoadEvents& events, Kind kind)
{
    QVector<DataSetLoadEvent> out;
    for (const DataSetLoadEvent& e : events) {
        if (e.kind == kind)
            out << e;
    }
    return out;
}

QStringList textsOf(const DataSetLoadEvents& events, Kind kind)
{
    QStringList out;
    for (const DataSetLoadEvent& e : ofKind(events, kind))
        out << e.text;
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

std::string show(const QStringList& list) { return list.join(QStringLiteral(" | ")).toStdString(); }

class DataSetLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kclear_c();
        // As the application runs the toolkit.
        erract_c("SET", 0, const_cast<SpiceChar*>("IGNORE"));
        ASSERT_TRUE(tmp.isValid());
    }

    QString temp(const QString& name) const { return tmp.path() + QLatin1Char('/') + name; }

    DataSetLoadEvents load(const QStringList& paths)
    {
        DataSetLoader loader(state);
        return loader.load(paths);
    }

    QTemporaryDir tmp;
    DataSetLoadState state;
};

QStringList amicaDataSet()
{
    return {lsk,      pck,       de405s,    sclk,      hpFk,      itokawaFk,  itokawaPck, amicaIk,
            nirsIk,   amicaSpk0, amicaSpk1, amicaCk0,  amicaCk1,  itokawaObj, itokawaMtl, itokawaDsk};
}

TEST_F(DataSetLoaderTest, CompleteDataSetDerivesEverythingInOrder)
{
    const DataSetLoadEvents events = load(amicaDataSet());

    EXPECT_EQ(kinds(events),
              QStringList({"SpacecraftFound", "InstrumentItemAdded", "CoverageChanged", "FrameLabelChanged",
                           "KernelListReady", "TargetLabelChanged", "FrameSelected", "TargetSelected",
                           "TimeResent", "StartTimeShown", "InstrumentGroupTitled", "FirstInstrumentResent",
                           "TargetMaterial", "TargetModel"}))
        << show(kinds(events));
    ASSERT_EQ(events.size(), 14);
    EXPECT_EQ(events[0].text, "HAYABUSA");
    EXPECT_EQ(events[1].text, "HAYABUSA_AMICA");
    EXPECT_EQ(events[3].text, "HAYABUSA_HP");
    EXPECT_EQ(events[4].lines, QStringList({lsk, pck, de405s, sclk, hpFk, itokawaFk, itokawaPck, amicaIk, nirsIk,
                                            amicaSpk0, amicaSpk1, amicaCk0, amicaCk1}));
    EXPECT_EQ(events[5].text, "ITOKAWA");
    EXPECT_EQ(events[6].text, "HAYABUSA_HP");
    EXPECT_EQ(events[7].text, "ITOKAWA");
    EXPECT_EQ(events[10].text, "Instrument && Target of (HAYABUSA)");
    EXPECT_EQ(events[12].text, itokawaMtl);
    EXPECT_EQ(events[13].text, itokawaObj);

    // Routing: DSK opened first, models and materials aside, kernels loaded once.
    EXPECT_EQ(state.allLoadedFiles.value(0), itokawaDsk);
    EXPECT_EQ(state.allLoadedFiles.size(), 14);
    EXPECT_EQ(state.loadedKernels, events[4].lines);
    EXPECT_EQ(kernelpool::count(), 13);
    EXPECT_EQ(state.spkFiles, QStringList({amicaSpk0, amicaSpk1})); // de405s loaded, not scanned
    EXPECT_EQ(state.ikFiles, QStringList({amicaIk, nirsIk}));
    EXPECT_EQ(state.pckFiles, QStringList({pck, itokawaPck}));
    EXPECT_EQ(state.modelFiles, QStringList({QString()}));
    EXPECT_EQ(state.mtlFiles, QStringList({QString()}));
    EXPECT_TRUE(state.dskFound);
    EXPECT_EQ(state.dskVertexCount, 25350);
    EXPECT_EQ(state.dskPlateCount, 49152);

    // Spacecraft, instruments, target, frame.
    EXPECT_EQ(state.scNames, QStringList({"HAYABUSA"}));
    EXPECT_EQ(state.scId, -130); // not Itokawa's 2025143, the largest id of the slices
    EXPECT_EQ(state.instNames, QStringList({"HAYABUSA_AMICA", "HAYABUSA_NIRS"}));
    ASSERT_EQ(state.scToInstruments.size(), 1);
    EXPECT_EQ(state.scToInstruments.firstKey().trimmed(), "HAYABUSA");
    EXPECT_EQ(state.scToInstruments.first(), QStringList({"HAYABUSA_AMICA", "HAYABUSA_NIRS"}));
    EXPECT_EQ(state.targetName, "ITOKAWA");
    EXPECT_EQ(state.targetId, 2025143);
    EXPECT_EQ(state.scToTarget.value("HAYABUSA"), "ITOKAWA");
    EXPECT_EQ(state.hpFrames, QStringList({"HAYABUSA_HP"}));
    EXPECT_EQ(state.coverageChanged, 1);
    EXPECT_EQ(state.newSpacecraft, 1);

    // Coverage in whole UTC seconds: the start is the first whole second
    // inside the window, the end the last.
    EXPECT_GE(state.coverageStartET, amicaStartEt);
    EXPECT_LT(state.coverageStartET, amicaStartEt + 1.0);
    EXPECT_LE(state.coverageEndET, amicaEndEt);
    EXPECT_GT(state.coverageEndET, amicaEndEt - 1.0);
    EXPECT_TRUE(state.coverageStartUTC.startsWith("2005-10-13T")) << state.coverageStartUTC.toStdString();
    for (const auto& [dateTime, text, et] : {std::make_tuple(state.coverageStartDateTime, state.coverageStartUTC,
                                                             state.coverageStartET),
                                             std::make_tuple(state.coverageEndDateTime, state.coverageEndUTC,
                                                             state.coverageEndET)}) {
        ASSERT_TRUE(dateTime.isValid());
        EXPECT_EQ(dateTime.timeSpec(), Qt::UTC);
        EXPECT_EQ(dateTime.toString("yyyy-MM-ddThh:mm:ss"), text);
        EXPECT_EQ(dateTime.toSecsSinceEpoch(), std::llround(et + unixSecondsAtJ2000));
    }
    const DataSetLoadEvent& coverage = events[2];
    EXPECT_EQ(coverage.start, state.coverageStartDateTime);
    EXPECT_EQ(coverage.end, state.coverageEndDateTime);
    EXPECT_EQ(coverage.startET, state.coverageStartET);
    EXPECT_EQ(coverage.endET, state.coverageEndET);
}

TEST_F(DataSetLoaderTest, LaterLoadsAddWithoutReloading)
{
    load(amicaDataSet());
    const SpiceInt before = kernelpool::count();
    const double amicaCoverageEnd = state.coverageEndET;

    // Everything again, plus the NIRS slices, which start earlier.
    const DataSetLoadEvents events = load(amicaDataSet() + QStringList{nirsSpk0, nirsSpk1});
    EXPECT_EQ(kernelpool::count(), before + 2);
    EXPECT_EQ(state.loadedKernels.size(), 15);
    EXPECT_EQ(state.spkFiles, QStringList({amicaSpk0, amicaSpk1, nirsSpk0, nirsSpk1}));
    EXPECT_EQ(state.newSpacecraft, 0);
    EXPECT_TRUE(textsOf(events, Kind::SpacecraftFound).isEmpty());
    EXPECT_TRUE(ofKind(events, Kind::Warning).isEmpty());
    EXPECT_TRUE(ofKind(events, Kind::TargetModel).isEmpty()); // routed by the first load
    const auto lists = ofKind(events, Kind::KernelListReady);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].lines.size(), 15); // the repeats are listed again
    const auto coverage = ofKind(events, Kind::CoverageChanged);
    ASSERT_EQ(coverage.size(), 1);
    EXPECT_GE(coverage[0].startET, nirsStartEt);
    EXPECT_LT(coverage[0].startET, nirsStartEt + 1.0);
    EXPECT_EQ(coverage[0].endET, amicaCoverageEnd);
    // The frame is not put into the label twice, but the target is resolved again.
    EXPECT_TRUE(ofKind(events, Kind::FrameLabelChanged).isEmpty());
    EXPECT_EQ(state.targetNames, QStringList({"ITOKAWA"}));

    // Choosing nothing changes nothing but the per-load flags.
    state.coverageChanged = 1;
    EXPECT_TRUE(load({}).isEmpty());
    EXPECT_EQ(state.coverageChanged, 0);
    EXPECT_EQ(kernelpool::count(), before + 2);
}

TEST_F(DataSetLoaderTest, NothingLoadsWhileWorkHoldsTheKernelPool)
{
    load({lsk, pck});
    const SpiceInt before = kernelpool::count();
    const QStringList loaded = state.loadedKernels;
    {
        const KernelPoolHold hold(QStringLiteral("the database window is adding images with the loaded data set"));
        const DataSetLoadEvents events = load({sclk, hpFk, amicaSpk0, itokawaObj, itokawaMtl, itokawaDsk});
        // The refusal alone, naming what holds the pool: no file opened,
        // loaded or routed, nothing derived.
        ASSERT_EQ(kinds(events), QStringList{"Warning"}) << show(kinds(events));
        EXPECT_EQ(events[0].text, "Can't Load Kernel");
        ASSERT_EQ(events[0].lines.size(), 1);
        EXPECT_TRUE(events[0].lines[0].contains("the database window is adding images with the loaded data set"))
            << events[0].lines[0].toStdString();
        EXPECT_EQ(kernelpool::count(), before);
        EXPECT_EQ(state.loadedKernels, loaded);
        EXPECT_TRUE(state.allLoadedFiles.size() == loaded.size() && state.modelFiles.isEmpty());
    }
    // Once the hold goes, the same load goes through.
    const DataSetLoadEvents events = load({sclk, hpFk});
    EXPECT_TRUE(ofKind(events, Kind::Warning).isEmpty());
    EXPECT_EQ(kernelpool::count(), before + 2);
}

// The path of a link to `source` made in `folder`: the loads below name the
// shared files from folders of their own, whatever path the shared folder has.
QString linkInto(const QString& folder, const QString& source)
{
    const QString link = folder + QLatin1Char('/') + QFileInfo(source).fileName();
    EXPECT_TRUE(QDir().mkpath(folder) && QFile::link(source, link)) << link.toStdString();
    return link;
}

bool validUtf8(const QByteArray& bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

TEST_F(DataSetLoaderTest, KernelListFileIsReadAsShiftJisAndEveryLineRouted)
{
    // Kernels and a model in a folder with a Japanese name, "データ".
    const QString japaneseDir = temp(QString::fromUtf8("\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"));
    const QString japaneseLsk = linkInto(japaneseDir, lsk);
    const QString japaneseFk = linkInto(japaneseDir, hpFk);
    const QString japaneseSpk = linkInto(japaneseDir, amicaSpk0);
    const QString japaneseObj = linkInto(japaneseDir, itokawaObj);
    const QString japaneseMtl = linkInto(japaneseDir, itokawaMtl);
    const QString missing = temp("nowhere/missing.bsp");
    const QString textModel = temp("points.txt");

    const QStringList lines{japaneseLsk, japaneseFk, japaneseSpk, japaneseFk, missing,
                            "",          japaneseObj, japaneseMtl, textModel};
    QTextCodec* sjis = QTextCodec::codecForName("Shift_JIS");
    ASSERT_NE(sjis, nullptr);
    ASSERT_TRUE(sjis->canEncode(lines.join(""))) << "temporary folder: " << tmp.path().toStdString();
    const QByteArray listBytes = sjis->fromUnicode(lines.join("\r\n") + "\r\n");
    ASSERT_FALSE(validUtf8(listBytes)); // really not UTF-8
    const QString listFile = temp("kernels.TXT");
    writeFile(listFile, listBytes);
    const QString unreadableList = temp("not_there.txt");

    const DataSetLoadEvents events = load({unreadableList, listFile});

    // The unreadable list is reported and the load goes on.
    const auto warnings = ofKind(events, Kind::Warning);
    ASSERT_EQ(warnings.size(), 2) << show(kinds(events));
    EXPECT_EQ(warnings[0].text, "Can't Open Kernel List File");
    EXPECT_TRUE(warnings[0].lines.contains(unreadableList));
    EXPECT_EQ(warnings[1].text, "Can't Load Kernel");
    EXPECT_TRUE(warnings[1].lines.contains(missing + ": no such file")) << show(warnings[1].lines);

    EXPECT_EQ(state.loadedKernels, QStringList({japaneseLsk, japaneseFk, japaneseSpk}));
    EXPECT_EQ(kernelpool::count(), 3);
    const auto lists = ofKind(events, Kind::KernelListReady);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].lines, QStringList({japaneseLsk, japaneseFk, japaneseSpk, japaneseFk}));
    bool converted = false;
    utcTextToEt("2005-10-13T00:00:00", 0.0, &converted);
    EXPECT_TRUE(converted);

    // Lines with a model suffix, "txt" included, wait as models; the material
    // on the line after its model is routed first.
    EXPECT_EQ(state.modelFiles, QStringList({QString(), textModel}));
    EXPECT_EQ(state.mtlFiles, QStringList({QString()}));
    EXPECT_EQ(textsOf(events, Kind::TargetMaterial), QStringList({japaneseMtl}));
    EXPECT_EQ(textsOf(events, Kind::TargetModel), QStringList({japaneseObj}));
    EXPECT_LT(kinds(events).indexOf("TargetMaterial"), kinds(events).indexOf("TargetModel"));
}

TEST_F(DataSetLoaderTest, KernelListFileInUtf8NamesFoldersOfAnyScript)
{
    // "Données observées/観測 データ": a letter Shift_JIS has no form for, and
    // Japanese whose UTF-8 bytes read as Shift_JIS would name other files.
    const QString folder = temp(QString::fromUtf8("Donn\xC3\xA9"
                                                  "es observ\xC3\xA9"
                                                  "es/\xE8\xA6\xB3\xE6\xB8\xAC "
                                                  "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"));
    // The shared folder's own kernel too, under whatever path it has.
    const QStringList kernels{linkInto(folder, lsk), linkInto(folder, hpFk), linkInto(folder, amicaSpk0), pck};
    const QString listFile = folder + "/kernels.txt";
    // With a byte-order mark, as Windows editors save UTF-8.
    writeFile(listFile, "\xEF\xBB\xBF" + kernels.join("\n").toUtf8() + "\n");

    const DataSetLoadEvents events = load({listFile});

    EXPECT_TRUE(ofKind(events, Kind::Warning).isEmpty()) << show(ofKind(events, Kind::Warning).value(0).lines);
    EXPECT_EQ(state.loadedKernels, kernels);
    EXPECT_EQ(kernelpool::count(), 4);
}

TEST_F(DataSetLoaderTest, BadInputIsReportedAndTheRestLoads)
{
    const QString notes = temp("notes.bsp");
    writeFile(notes, "These are my notes, not a kernel.\n");
    const QString noise = temp("noise.bc");
    QByteArray bytes;
    for (int i = 0; i < 4096; ++i)
        bytes.append(char((i * 131 + 7) & 0xff));
    writeFile(noise, bytes);
    const QString broken = temp("broken.tf");
    writeFile(broken, "KPL/FK\n\\begindata\n  X = ( 1 2\n  NAME = 'unterminated\n");
    const QString fakeDsk = temp("fake.bds");
    writeFile(fakeDsk, "not a DSK\n");
    const QString missingDsk = temp("missing.bds");
    const QString missingSpk = temp("missing.bsp");
    // A meta-kernel whose second file is not there: the first, a sound one,
    // must not stay loaded either.
    const QString extraPck = temp("extra constants.tpc");
    ASSERT_TRUE(QFile::copy(pck, extraPck));
    const QString meta =
        textkernels::write(temp("set.tm"), "KPL/MK", tmp.path(), {"extra constants.tpc", "missing named.bsp"});
    ASSERT_FALSE(meta.isEmpty());

    const DataSetLoadEvents events =
        load({notes, fakeDsk, noise, broken, lsk, missingSpk, hpFk, missingDsk, amicaSpk0, de405s, itokawaObj,
              amicaAddendum, meta});

    const auto warnings = ofKind(events, Kind::Warning);
    ASSERT_EQ(warnings.size(), 1) << show(kinds(events));
    const QStringList& reported = warnings[0].lines;
    EXPECT_EQ(reported.value(0), "QUILLNOVA2 can't load these files:");
    EXPECT_EQ(reported.size(), 8) << show(reported);
    EXPECT_TRUE(reported.contains(notes + ": not a SPICE kernel")) << show(reported);
    EXPECT_TRUE(reported.contains(noise + ": not a SPICE kernel")) << show(reported);
    EXPECT_TRUE(reported.filter(broken + ": SPICE(").size() == 1) << show(reported);
    EXPECT_TRUE(reported.contains(fakeDsk + ": it is named as a DSK (.bds) but is not a DSK file")) << show(reported);
    EXPECT_TRUE(reported.contains(missingDsk + ": no such file")) << show(reported);
    EXPECT_TRUE(reported.contains(missingSpk + ": no such file")) << show(reported);
    const QStringList metaLine = reported.filter(meta + ": ");
    ASSERT_EQ(metaLine.size(), 1) << show(reported);
    EXPECT_TRUE(metaLine[0].contains(temp("missing named.bsp"))) << show(reported);

    // The good part of the batch is loaded and is all the kernel list holds.
    // The addendum has no "KPL/" line but a data section: a kernel all the same.
    EXPECT_EQ(state.loadedKernels, QStringList({lsk, hpFk, amicaSpk0, de405s, amicaAddendum}));
    EXPECT_EQ(state.allLoadedFiles, state.loadedKernels);
    EXPECT_EQ(kernelpool::count(), state.loadedKernels.size());
    EXPECT_EQ(textsOf(events, Kind::SpacecraftFound), QStringList({"HAYABUSA"}));
    EXPECT_EQ(ofKind(events, Kind::KernelListReady).value(0).lines, state.loadedKernels);
    // The toolkit is usable after the failures.
    bool converted = false;
    utcTextToEt("2005-10-13T00:00:00", 0.0, &converted);
    EXPECT_TRUE(converted);
    // A model without its material is routed all the same; the view waits for the pair.
    EXPECT_EQ(textsOf(events, Kind::TargetModel), QStringList({itokawaObj}));
    EXPECT_TRUE(ofKind(events, Kind::TargetMaterial).isEmpty());
    // The planetary ephemeris leaves the coverage to the spacecraft's slices.
    EXPECT_EQ(state.spkFiles, QStringList({amicaSpk0}));
    EXPECT_LT(state.coverageEndET, 182502483.852 + 1.0);
}

TEST_F(DataSetLoaderTest, ModelChosenAgainBeforeRoutingIsNotLoadedAsKernel)
{
    const QString boulder = temp("boulder.obj");
    const QString boulderMtl = temp("boulder.mtl");
    writeFile(boulder, "v 0 0 0\n");
    writeFile(boulderMtl, "newmtl rock\n");

    load({boulder, boulderMtl});
    const DataSetLoadEvents again = load({boulder, boulderMtl});

    EXPECT_EQ(state.modelFiles, QStringList({boulder}));
    EXPECT_EQ(state.mtlFiles, QStringList({boulderMtl}));
    EXPECT_TRUE(state.loadedKernels.isEmpty());
    EXPECT_EQ(kernelpool::count(), 0);
    EXPECT_TRUE(ofKind(again, Kind::KernelListReady).isEmpty());
    EXPECT_TRUE(ofKind(again, Kind::Warning).isEmpty());
}

TEST_F(DataSetLoaderTest, ModelsAreRoutedByNameOnceTheirBodiesAreKnown)
{
    // Named for both bodies: the spacecraft takes it, the target gets nothing.
    const QString both = temp("Hayabusa_on_Itokawa.obj");
    const QString bothMtl = temp("Hayabusa_on_Itokawa.mtl");
    writeFile(both, "v 0 0 0\n");
    writeFile(bothMtl, "newmtl body\n");

    // Chosen before the kernels that name the bodies: they wait.
    const DataSetLoadEvents first = load({itokawaObj, both, bothMtl, itokawaMtl});
    for (Kind kind : {Kind::SpacecraftMaterial, Kind::TargetMaterial, Kind::SpacecraftModel, Kind::TargetModel})
        EXPECT_TRUE(ofKind(first, kind).isEmpty());
    EXPECT_EQ(state.modelFiles, QStringList({itokawaObj, both}));
    EXPECT_EQ(state.mtlFiles, QStringList({bothMtl, itokawaMtl}));

    const DataSetLoadEvents second = load({lsk, hpFk, amicaSpk0});
    const QStringList routing = kinds(second).filter(QRegularExpression("Material|Model"));
    EXPECT_EQ(routing, QStringList({"SpacecraftMaterial", "TargetMaterial", "TargetModel", "SpacecraftModel"}))
        << show(routing);
    EXPECT_EQ(textsOf(second, Kind::SpacecraftMaterial), QStringList({bothMtl}));
    EXPECT_EQ(textsOf(second, Kind::TargetMaterial), QStringList({itokawaMtl}));
    EXPECT_EQ(textsOf(second, Kind::TargetModel), QStringList({itokawaObj}));
    EXPECT_EQ(textsOf(second, Kind::SpacecraftModel), QStringList({both}));
    EXPECT_EQ(state.modelFiles, QStringList({QString(), QString()}));
}

TEST_F(DataSetLoaderTest, FramesKernelOfALaterLoadResolvesTheTarget)
{
    const DataSetLoadEvents first = load({lsk, amicaSpk0});
    EXPECT_EQ(textsOf(first, Kind::SpacecraftFound), QStringList({"HAYABUSA"}));
    EXPECT_EQ(textsOf(first, Kind::ConsoleLine), QStringList({"There is insufficient data for frame:0"}));
    EXPECT_EQ(textsOf(first, Kind::TargetSelected), QStringList({QString()}));

    const DataSetLoadEvents second = load({hpFk});
    EXPECT_EQ(state.targetName, "ITOKAWA");
    EXPECT_EQ(textsOf(second, Kind::FrameLabelChanged), QStringList({"HAYABUSA_HP"}));
    EXPECT_EQ(textsOf(second, Kind::TargetSelected), QStringList({"ITOKAWA"}));
    EXPECT_TRUE(ofKind(second, Kind::ConsoleLine).isEmpty());
}

TEST_F(DataSetLoaderTest, CoverageNeedsLeapsecondsAndStartsAtJ2000)
{
    // Without leapseconds the windows cannot be written as times: no coverage.
    DataSetLoadEvents events = load({amicaSpk0});
    EXPECT_EQ(textsOf(events, Kind::SpacecraftFound), QStringList({"HAYABUSA"}));
    EXPECT_TRUE(ofKind(events, Kind::CoverageChanged).isEmpty());
    EXPECT_EQ(state.coverageStartET, 1e301);
    EXPECT_EQ(state.scId, -130);

    // An SPK of an unnamed body from 1000 s before J2000 to 500 s after it:
    // the end counts, the start does not.
    kclear_c();
    state = DataSetLoadState();
    const QString early = temp("early.bsp");
    SpiceInt handle = 0;
    spkopn_c(QFile::encodeName(early).constData(), "early", 0, &handle);
    const SpiceDouble states[2][6] = {{7000, 0, 0, 0, 1, 0}, {7000, 1500, 0, 0, 1, 0}};
    const SpiceDouble epochs[2] = {-1000.0, 500.0};
    spkw09_c(handle, -999, 399, "J2000", -1000.0, 500.0, "early", 1, 2, states, epochs);
    spkcls_c(handle);

    events = load({lsk, early});
    EXPECT_TRUE(state.scNames.isEmpty());
    EXPECT_EQ(state.coverageChanged, 1);
    EXPECT_TRUE(state.coverageStartUTC.isEmpty());
    EXPECT_EQ(state.coverageStartET, 1e301);
    EXPECT_GT(state.coverageEndET, 499.0);
    EXPECT_LE(state.coverageEndET, 500.0);
    const auto coverage = ofKind(events, Kind::CoverageChanged);
    ASSERT_EQ(coverage.size(), 1);
    EXPECT_FALSE(coverage[0].start.isValid());
    EXPECT_EQ(coverage[0].end.toString(Qt::ISODate), "2000-01-01T12:07:15Z");
}

TEST_F(DataSetLoaderTest, CoverageStartsAtTheFirstWholeSecondInsideTheData)
{
    // One SPK window per case, of a body no name is given; the UTC texts are
    // worked out by hand from the window's start.
    const struct
    {
        const char* name;
        const char* start; // UTC of the window's start
        double length;     // seconds
        const char* want;  // the coverage start as the editors get it
    } cases[] = {
        {"inside a second", "2005-10-13T19:02:35.294", 600.0, "2005-10-13T19:02:36"},
        {"just after a second", "2005-10-13T19:02:35.001", 600.0, "2005-10-13T19:02:36"},
        {"just before the minute", "2005-10-13T19:02:59.999", 600.0, "2005-10-13T19:03:00"},
        {"on a whole second", "2005-10-13T19:02:35", 600.0, "2005-10-13T19:02:35"},
        {"before a leap second", "2005-12-31T23:59:59.5", 600.0, "2005-12-31T23:59:60"},
        // No whole second inside: the second the window starts in.
        {"shorter than the gap to the next second", "2005-10-13T19:02:35.2", 0.5, "2005-10-13T19:02:35"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kclear_c();
        state = DataSetLoadState();
        furnsh_c(QFile::encodeName(lsk).constData());
        SpiceDouble begin = 0;
        utc2et_c(c.start, &begin);
        const QString spk = temp(QString("window_%1.bsp").arg(&c - cases));
        QFile::remove(spk);
        SpiceInt handle = 0;
        spkopn_c(QFile::encodeName(spk).constData(), "window", 0, &handle);
        const SpiceDouble states[2][6] = {{7000, 0, 0, 0, 1, 0}, {7000, 1, 0, 0, 1, 0}};
        const SpiceDouble epochs[2] = {begin, begin + c.length};
        spkw09_c(handle, -999, 399, "J2000", begin, begin + c.length, "window", 1, 2, states, epochs);
        spkcls_c(handle);

        const DataSetLoadEvents events = load({spk});
        EXPECT_EQ(state.coverageStartUTC, c.want);
        SpiceDouble wantEt = 0;
        utc2et_c(c.want, &wantEt);
        EXPECT_NEAR(state.coverageStartET, wantEt, 1e-6);
        const auto coverage = ofKind(events, Kind::CoverageChanged);
        ASSERT_EQ(coverage.size(), 1);
        EXPECT_EQ(coverage[0].startET, state.coverageStartET);
    }
}

TEST_F(DataSetLoaderTest, SpkWithAForeignSummaryFormatIsRefusedBeforeItsCoverageIsRead)
{
    // A file record that declares a summary format no SPK has (ND -254):
    // the toolkit loads it, and reading its coverage ends the process.
    const QString malformed = QString(QUILL_SHARED_DATA) + "/../fixtures/spk-bad-summary-format.bsp";
    ASSERT_TRUE(QFile::exists(malformed));

    const DataSetLoadEvents events = load({lsk, malformed, amicaSpk0});
    const auto warnings = ofKind(events, Kind::Warning);
    ASSERT_EQ(warnings.size(), 1) << show(kinds(events));
    EXPECT_EQ(warnings[0].text, "Can't Load Kernel");
    const QStringList refused = warnings[0].lines.filter(malformed + ": ");
    ASSERT_EQ(refused.size(), 1) << show(warnings[0].lines);
    EXPECT_TRUE(refused[0].contains("ND -254")) << refused[0].toStdString();

    // Not loaded, not scanned; the rest of the batch is.
    EXPECT_EQ(state.loadedKernels, QStringList({lsk, amicaSpk0}));
    EXPECT_EQ(kernelpool::count(), 2);
    EXPECT_EQ(state.spkFiles, QStringList({amicaSpk0}));
    EXPECT_EQ(textsOf(events, Kind::SpacecraftFound), QStringList({"HAYABUSA"}));
    EXPECT_EQ(state.coverageStartUTC, "2005-10-13T19:02:36");

    // Sound SPK and CK files pass the check.
    load({amicaCk0, amicaSpk1});
    EXPECT_EQ(state.loadedKernels, QStringList({lsk, amicaSpk0, amicaCk0, amicaSpk1}));
}

// Damaged kernels among the data set, chosen directly and named in a kernel
// list file: each of them would abort or hang the toolkit of the process
// that read it (the test's own), so the test running on at all is the first
// check. The good kernels load, and each damaged one is named with why.
TEST_F(DataSetLoaderTest, DamagedKernelsAreNamedAndTheDataSetLoads)
{
    using damagedkernels::fixture;
    const QString countSpk = fixture("spk-summary-count-huge.bsp");
    const QString reservedDsk = fixture("dsk-reserved-records-4.bds");
    const QString hangingDsk = fixture("dsk-comment-records-32-hangs.bds");
    const QString countCk = damagedkernels::write(damagedkernels::named("ck-summary-count.bc"), tmp.path());
    const QString loopingCk = damagedkernels::write(damagedkernels::named("ck-next-self.bc"), tmp.path());
    const QString stoppingDsk = damagedkernels::write(damagedkernels::named("dsk-comments-3.bds"), tmp.path());
    ASSERT_FALSE(countCk.isEmpty() || loopingCk.isEmpty() || stoppingDsk.isEmpty());
    // The list names files of the temporary folder only, written as the
    // loader reads list files (Shift_JIS), whatever the project's path holds.
    const QString ck1 = temp("ck1.bc");
    ASSERT_TRUE(QFile::copy(amicaCk1, ck1));
    const QString list = temp("list.txt");
    writeFile(list, QTextCodec::codecForName("Shift_JIS")
                        ->fromUnicode(QStringList({countCk, ck1, loopingCk, stoppingDsk}).join('\n') + '\n'));

    const DataSetLoadEvents events = load({lsk, pck, de405s, sclk, hpFk, itokawaFk, itokawaPck, amicaIk, countSpk,
                                          amicaSpk0, amicaSpk1, amicaCk0, reservedDsk, itokawaDsk, hangingDsk, list});

    const auto warnings = ofKind(events, Kind::Warning);
    ASSERT_EQ(warnings.size(), 1) << show(kinds(events));
    const QStringList& reported = warnings[0].lines;
    EXPECT_EQ(reported.size(), 7) << show(reported);
    EXPECT_TRUE(reported.contains(countSpk +
                                  ": summary record 4 claims 182502998.19036102 summaries; it holds at most 25"))
        << show(reported);
    EXPECT_TRUE(reported.contains(reservedDsk + ": the toolkit stopped reading it")) << show(reported);
    EXPECT_TRUE(reported.contains(hangingDsk + ": reading it did not finish in 5 s")) << show(reported);
    EXPECT_TRUE(reported.contains(countCk + ": summary record 3 claims 100000000 summaries; it holds at most 25"))
        << show(reported);
    EXPECT_TRUE(reported.contains(loopingCk + ": its summary chain, read forward, goes round in a loop"))
        << show(reported);
    EXPECT_TRUE(reported.contains(stoppingDsk + ": the toolkit stopped reading it")) << show(reported);

    // The good kernels, and only they, are loaded, and the data set is whole.
    EXPECT_EQ(state.loadedKernels, QStringList({lsk, pck, de405s, sclk, hpFk, itokawaFk, itokawaPck, amicaIk,
                                                amicaSpk0, amicaSpk1, amicaCk0, ck1}));
    EXPECT_EQ(kernelpool::count(), 12);
    EXPECT_EQ(state.allLoadedFiles.value(0), itokawaDsk);
    EXPECT_TRUE(state.dskFound);
    EXPECT_EQ(state.dskPlateCount, 49152);
    EXPECT_EQ(state.coverageStartUTC, "2005-10-13T19:02:36");
    EXPECT_EQ(textsOf(events, Kind::SpacecraftFound), QStringList({"HAYABUSA"}));
    EXPECT_EQ(state.targetName, "ITOKAWA");
}

// An SPK whose first summary record lies beyond its end: the toolkit opens
// it and then fails to list its objects with an error it reports.
TEST_F(DataSetLoaderTest, AFailedObjectListClosesTheFile)
{
    const QString damaged = damagedkernels::write(damagedkernels::named("spk-forward-beyond.bsp"), tmp.path());
    ASSERT_FALSE(damaged.isEmpty());
    DataSetLoader loader(state);
    loader.getSPKInfo(damaged);
    EXPECT_EQ(descriptorsOn(damaged), 0);
    EXPECT_TRUE(state.spkObjectIds.isEmpty());

    // A sound SPK loaded before is left open, as its load holds it.
    furnsh_c(QFile::encodeName(amicaSpk0).constData());
    loader.getSPKInfo(amicaSpk0);
    EXPECT_EQ(descriptorsOn(amicaSpk0), 1);
    unload_c(QFile::encodeName(amicaSpk0).constData());
    EXPECT_EQ(descriptorsOn(amicaSpk0), 0);
    EXPECT_FALSE(state.spkObjectIds.isEmpty());
}

TEST_F(DataSetLoaderTest, InstrumentKernelsAreReadAsText)
{
    const QString oddIk = temp("odd.ti");
    writeFile(oddIk, "KPL/IK\n"
                     "SPACECRAFT_NAME    = HAYABUSA\n"
                     "NAIF_INSTRUMENT_ID = -999999\n"
                     "NAIF_INSTRUMENT_ID = not a number\n"
                     "NAIF_INSTRUMENT_ID\n"
                     "\\begindata\n  INS-999999_X = 1\n");
    DataSetLoadEvents events = load({hpFk, nirsIk, oddIk});
    // Only AMICA goes into the combo, but any named instrument counts.
    EXPECT_TRUE(ofKind(events, Kind::InstrumentItemAdded).isEmpty());
    EXPECT_EQ(state.instNames, QStringList({"HAYABUSA_NIRS"}));
    EXPECT_EQ(textsOf(events, Kind::ConsoleLine), QStringList({"not found", "not found", "not found"}));
    EXPECT_EQ(ofKind(events, Kind::FirstInstrumentResent).size(), 1);

    // An instrument kernel that has gone away is reported at the next rescan.
    ASSERT_TRUE(QFile::remove(oddIk));
    events = load({amicaIk});
    EXPECT_EQ(textsOf(events, Kind::InstrumentItemAdded), QStringList({"HAYABUSA_AMICA"}));
    EXPECT_TRUE(textsOf(events, Kind::ConsoleLine).contains("can not read IK kernel file"));
    ASSERT_EQ(state.scToInstruments.size(), 1);
    EXPECT_EQ(state.scToInstruments.first(), QStringList({"HAYABUSA_NIRS", "HAYABUSA_AMICA"}));
}

TEST_F(DataSetLoaderTest, DskFilesAreOpenedAndKeptOutOfTheKernelList)
{
    const DataSetLoadEvents events = load({itokawaDsk, phobosDsk});
    EXPECT_EQ(state.allLoadedFiles, QStringList({itokawaDsk, phobosDsk}));
    EXPECT_TRUE(state.loadedKernels.isEmpty());
    EXPECT_TRUE(state.dskFound);
    EXPECT_EQ(state.dskVertexCount, 422); // the last one opened
    EXPECT_EQ(state.dskPlateCount, 840);
    EXPECT_EQ(kinds(events), QStringList({"TargetLabelChanged", "FrameSelected", "TargetSelected", "TimeResent",
                                          "StartTimeShown"}))
        << show(kinds(events));
}

TEST_F(DataSetLoaderTest, TorlundShapeConstantsAreLoadedLast)
{
    const QString torlund = temp("itokawa_torlund_n3.tpc");
    ASSERT_TRUE(QFile::copy(itokawaPck, torlund));
    load({torlund, pck});
    SpiceInt n = kernelpool::count();
    ASSERT_EQ(n, 2);
    char file[256] = {};
    char type[32] = {};
    char source[256] = {};
    SpiceInt handle = 0;
    SpiceBoolean found = SPICEFALSE;
    kdata_c(n - 1, "ALL", sizeof file, sizeof type, sizeof source, file, type, source, &handle, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(QFile::decodeName(file), torlund);
}

// The shape constants are read from the disk again at every load; rewritten
// since into a text kernel that names a damaged SPK, they are refused with
// both names and their earlier load stays.
TEST_F(DataSetLoaderTest, ShapeConstantsChangedOnDiskAreCheckedBeforeTheyAreLoadedAgain)
{
    const QString torlund = temp("itokawa_torlund_n3.tpc");
    ASSERT_TRUE(QFile::copy(itokawaPck, torlund));
    load({torlund, pck});
    ASSERT_EQ(kernelpool::count(), 2);

    const QString damagedSpk = temp("spk-summary-count-huge.bsp");
    ASSERT_TRUE(QFile::copy(damagedkernels::fixture("spk-summary-count-huge.bsp"), damagedSpk));
    QFile::remove(torlund);
    ASSERT_EQ(textkernels::write(torlund, "KPL/PCK", tmp.path(), {"spk-summary-count-huge.bsp"},
                                 "BODY2025143_RADII = ( 1 2 3 )\n"),
              torlund);
    const DataSetLoadEvents events = load({lsk});

    const auto warnings = ofKind(events, Kind::Warning);
    ASSERT_EQ(warnings.size(), 1) << show(kinds(events));
    EXPECT_EQ(warnings[0].lines.size(), 2) << show(warnings[0].lines);
    EXPECT_TRUE(warnings[0].lines.value(1).startsWith(torlund + ": " + damagedSpk + ", named by " + torlund + ": "))
        << show(warnings[0].lines);
    EXPECT_FALSE(kernelpool::holds(damagedSpk));
    EXPECT_TRUE(kernelpool::holds(torlund));
    EXPECT_EQ(kernelpool::count(), 3);
    // The constants are the earlier file's, not the rewritten one's.
    SpiceInt n = 0;
    SpiceDouble radii[3] = {};
    bodvrd_c("ITOKAWA", "RADII", 3, &n, radii);
    EXPECT_EQ(n, 3);
    EXPECT_DOUBLE_EQ(radii[0], 0.274);
}

TEST_F(DataSetLoaderTest, FailedTimeConversionKeepsTheStoredEpoch)
{
    const SpiceDouble stored = 123.0;
    bool ok = true;
    EXPECT_EQ(utcTextToEt("2005-10-13T00:00:00", stored, &ok), stored); // no leapseconds yet
    EXPECT_FALSE(ok);
    furnsh_c(QFile::encodeName(lsk).constData());
    EXPECT_NEAR(utcTextToEt("2000-01-01T11:58:55.816", stored, &ok), 0.0, 1e-3);
    EXPECT_TRUE(ok);
    EXPECT_EQ(utcTextToEt("not a time", stored, &ok), stored);
    EXPECT_FALSE(ok);
    EXPECT_EQ(utcTextToEt("", stored, &ok), stored);
    EXPECT_FALSE(ok);
    // The toolkit is left as the application runs it.
    char action[32] = {};
    erract_c("GET", sizeof action, action);
    EXPECT_STREQ(action, "IGNORE");
}

TEST(UtcTextToDateTime, ReadsOnlyThePictureForm)
{
    // 1129165323: Unix seconds of 2005-10-13T01:02:03Z (python datetime).
    const QDateTime t = utcTextToDateTime("2005-10-13T01:02:03");
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(t.timeSpec(), Qt::UTC);
    EXPECT_EQ(t.toSecsSinceEpoch(), 1129165323);
    for (const char* bad : {"", "2005-10-13", "2005-10-13 01:02:03", "2005-13-01T00:00:00", "2005-10-13T25:00:00",
                            "yyyy-10-13T01:02:03"})
        EXPECT_FALSE(utcTextToDateTime(bad).isValid()) << bad;
}

TEST(WarningHtml, HeadingThenOneParagraphPerLine)
{
    EXPECT_EQ(warningHtml("Can't Load Kernel", {"a <b> & c", "/tmp/x.bsp"}),
              "<h2 align=\"center\">Can't Load Kernel</h2><p>a &lt;b&gt; &amp; c</p><p>/tmp/x.bsp</p>");
}

} // namespace
