#ifndef DATASETLOADER_H
#define DATASETLOADER_H

// Loading of a data set (SPICE kernels, kernel list files, DSK files, model
// and material files) without any widget.
//
// The loader sorts the chosen paths, loads the kernels into the toolkit,
// derives spacecraft, instruments, target, frame and time coverage, and
// records everything the main window must then do to its widgets and
// receivers as an ordered list of events. MainWindow's slot
// `on_action_Read_Kernels_triggered` becomes:
//
//     const QStringList paths = QFileDialog::getOpenFileNames(...);
//     DataSetLoader loader(loadState);            // loadState: a MainWindow member
//     for (const DataSetLoadEvent& e : loader.load(paths))
//         replay(e);                              // see DataSetLoadEvent::Kind
//
// Replaying the events in order reproduces the order of emissions a load must
// keep (new spacecraft, first instrument, coverage, kernel list, frame,
// target, time, instrument, materials, models). Every receiver is reached
// over a direct connection, so nothing the main window does while replaying
// feeds back into the loader: the events that need the main window's time
// fields (`startET`, `endET`, `timeStep`, `startUTC`) carry no value and are
// replayed with the fields as they stand at that moment, after the editors'
// change handlers have run for an earlier coverage event.
//
// QtCore and the toolkit only: no widget is included here.

#include "spicetoolkit.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// What a load reads and writes, kept between loads for the life of the main
// window (every load adds to what earlier loads left). Each field stands for
// the MainWindow member of the same name; MainWindow holds one instance and
// reads the fields other slots need (scId, targetId, targetName,
// allLoadedFiles, coverageStartUTC, coverageEndUTC, coverageStartET,
// coverageEndET, coverageStartDateTime, coverageEndDateTime, the dsk* fields)
// from it.
//
// MainWindow members that the load no longer needs: `shiftJisCodec` (the
// loader decodes instrument kernels, and kernel list files that are not
// UTF-8, with its own Shift_JIS codec), `scNameRegExp` and `instIdRegExp`
// (plain substring tests here). `frameName`, `startET`, `endET`, `timeStep` and `startUTC` stay
// MainWindow members, read when the end-of-load events are replayed.
struct DataSetLoadState
{
    // Read only.
    QString scName = QStringLiteral("HAYABUSA");        // MainWindow::scName
    QString frameName = QStringLiteral("HAYABUSA_HP");  // MainWindow::frameName
    QString coveragePicture = QStringLiteral("YYYY-MM-DDTHR:MN:SC ::UTC"); // MainWindow::coveragePicture

    QStringList loadedKernels;   // MainWindow::loadedKernels: paths given to furnsh_c; each loaded once
    QStringList allLoadedFiles;  // MainWindow::allLoadedFiles: kernels loaded and DSKs opened, in load order
    QStringList spkFiles;        // MainWindow::spkFiles: loaded SPKs, planetary ephemerides excluded
    QStringList ikFiles;         // MainWindow::ikFiles
    QStringList pckFiles;        // MainWindow::pckFiles
    QStringList modelFiles;      // MainWindow::modelFiles: a routed entry becomes "" and stays
    QStringList mtlFiles;        // MainWindow::mtlFiles: likewise
    QStringList scNames;         // MainWindow::scNames: in order of discovery
    QStringList instNames;       // MainWindow::instNames
    QStringList targetNames;     // MainWindow::targetNames: one entry per spacecraft per frame resolution
    QStringList hpFrames;        // MainWindow::hpFrames
    QMap<QString, QString> scToTarget;           // MainWindow::scToTarget
    QMap<QString, QStringList> scToInstruments;  // MainWindow::scToInstruments (key as the IK writes it)

    SpiceInt scId = 0;           // MainWindow::scId: NAIF id of scName
    SpiceInt targetId = 0;       // MainWindow::targetId
    QString targetName;          // MainWindow::targetName

    QString coverageStartUTC;    // MainWindow::coverageStartUTC
    QString coverageEndUTC;      // MainWindow::coverageEndUTC
    SpiceDouble coverageStartET = 1e301; // MainWindow::coverageStartET; 1e301: no start yet
    SpiceDouble coverageEndET = 0.0;     // MainWindow::coverageEndET
    QDateTime coverageStartDateTime;     // MainWindow::coverageStartDateTime
    QDateTime coverageEndDateTime;       // MainWindow::coverageEndDateTime
    int coverageChanged = 0;     // MainWindow::coverageChanged: this load only
    int newSpacecraft = 0;       // MainWindow::newSpacecraft: this load only

    SpiceInt dskHandle = 0;              // MainWindow::dskHandle
    SpiceDLADescr dskDescriptor{};       // MainWindow::dskDescriptor
    SpiceBoolean dskFound = SPICEFALSE;  // MainWindow::dskFound
    SpiceInt dskVertexCount = 0;         // MainWindow::dskVertexCount
    SpiceInt dskPlateCount = 0;          // MainWindow::dskPlateCount

    // Every object id of every SPK scanned so far, ascending (the SPK scan's
    // id set, which only grows).
    QVector<SpiceInt> spkObjectIds;
    // Model and material paths already handed to a model: chosen again they
    // are ignored, since a model that reads its files twice holds two meshes.
    QStringList routedFiles;
    // The last material and model path handed to each of the two models; a
    // model reads only a material and a model file of one base name.
    QString targetMtlHeld;
    QString targetModelHeld;
    QString scMtlHeld;
    QString scModelHeld;
};

// One thing the main window does while replaying a load.
struct DataSetLoadEvent
{
    enum Kind {
        SpacecraftFound,        // emit setSC_signal(text)
        InstrumentItemAdded,    // InstcomboBox->addItem(text); the first item runs the combo's handler
        CoverageChanged,        // setTimeRange(): editors' limits and values from start/end (an invalid
                                //   start: no coverage start yet, leave the start editor alone), day
                                //   section, then emit setTimeRange_signal(start, end, startET, endET)
        FrameLabelChanged,      // framelabel->setText(text)
        KernelListReady,        // emit setKernelList_signal(lines)
        TargetLabelChanged,     // targetlabel->setText(text)
        FrameSelected,          // framelabel->setText(text); emit setFrame_signal(text)
        TargetSelected,         // emit setTarget_signal(text)
        TimeResent,             // emit setTime_signal(startET, endET, timeStep), MainWindow's fields
        StartTimeShown,         // UTCtime->setText(startUTC), MainWindow's field
        InstrumentGroupTitled,  // InstrumentgroupBox->setTitle(text)
        FirstInstrumentResent,  // emit setInst_signal(InstcomboBox->itemText(0))
        SpacecraftMaterial,     // emit setLoadSCMTLFile_signal(text)
        TargetMaterial,         // emit setLoadTargetMTLFile_signal(text)
        SpacecraftModel,        // emit setLoadSCModelFile_signal(text)
        TargetModel,            // emit setLoadTargetModelFile_signal(text)
        Warning,                // QMessageBox::warning(this, text, warningHtml(text, lines))
        ConsoleLine,            // text and a line end on standard output
        StatusMessage           // statusBar()->showMessage(text), kept until another message; empty: clear it
    };

    Kind kind;
    QString text;       // name, path, label text or warning title
    QStringList lines;  // kernel list, or the warning's paragraphs
    QDateTime start;    // CoverageChanged only
    QDateTime end;
    SpiceDouble startET = 0.0;
    SpiceDouble endET = 0.0;
};

using DataSetLoadEvents = QVector<DataSetLoadEvent>;

class DataSetLoader
{
public:
    explicit DataSetLoader(DataSetLoadState& state);

    // The whole load of the chosen paths (in dialog order). An empty list
    // only clears the per-load flags.
    DataSetLoadEvents load(const QStringList& chosenPaths);
    // True, with a warning among the events, while work holds the toolkit's
    // kernel pool (see kernelpoolhold.h): a load then loads nothing.
    bool refuseWhilePoolHeld();

    // The steps of a load, usable one by one; each appends to events().
    int getSPKInfo(const QString& spkPath);
    int getIKInfo(const QString& ikPath);
    void setTimeRange();
    void setReferenceFrame();

    const DataSetLoadEvents& events() const { return m_events; }

private:
    void vetFiles(const QStringList& paths);
    void openDskFiles(const QStringList& dskPaths);
    // True, with the reason recorded, for a path that names no file or that
    // the kernel check refused.
    bool rejectedBeforeLoading(const QString& path);
    void classify(const QStringList& selection, QStringList& batch);
    void classifyPath(const QString& path, bool fromListFile, QStringList& batch);
    void loadBatch(QStringList& batch);
    // Hands the model and material files to the models they name, and says
    // which of them wait for a file of the other kind.
    void routeModelFiles();
    void reloadTorlundPck();
    void emitEvent(DataSetLoadEvent::Kind kind, const QString& text = QString(),
                   const QStringList& lines = QStringList());
    void warn(const QString& title, const QStringList& lines);

    DataSetLoadState& m_state;
    DataSetLoadEvents m_events;
    QStringList m_rejected; // "path: reason" of the files the toolkit did not take in this load
    QMap<QString, QString> m_refusedByCheck; // path -> why the kernel check refused it, this load
};

// The epoch of a UTC text, or `keep` when the toolkit cannot convert it (no
// leapseconds kernel, text it cannot read). `ok`, when given, tells which.
SpiceDouble utcTextToEt(const QString& utc, SpiceDouble keep, bool* ok = nullptr);

// "YYYY-MM-DDThh:mm:ss" read as a UTC date-time; invalid when the text is
// not of that form.
QDateTime utcTextToDateTime(const QString& text);

#include "warninghtml.h"

#endif
