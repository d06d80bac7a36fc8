#include "datasetloader.h"

#include "kernelpoolhold.h"
#include "kernelreads.h"
#include "kernelvetter.h"
#include "meshreader.h"
#include "spiceerrorprobe.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextStream>
#include <QTime>

#include <algorithm>
#include <vector>

namespace {

// Kernel list files and instrument kernels come from Japanese Windows
// machines as often as not.
QTextCodec* shiftJisCodec()
{
    static QTextCodec* codec = QTextCodec::codecForName("Shift_JIS");
    return codec;
}

QByteArray toolkitPath(const QString& path) { return QFile::encodeName(path); }

// A kernel list written here names its files in UTF-8, the file system's own
// bytes; one from a Japanese Windows machine is in Shift_JIS. Bytes that are
// strictly valid UTF-8 are taken as UTF-8 (a plain ASCII list reads the same
// either way); any other list is Shift_JIS.
QString decodeKernelList(const QByteArray& bytes)
{
    static QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    return shiftJisCodec()->toUnicode(bytes);
}

QString lastToolkitFailure()
{
    const QString message = QString::fromLatin1(SpiceErrorProbe::shortMessage());
    return message.isEmpty() ? QStringLiteral("rejected by SPICE") : message;
}

// Planetary ephemerides are loaded for the frames that need them but say
// nothing about the data set's own coverage. NAIF also ships them in short
// variants (de405s.bsp), which the letter after the number allows for.
bool isPlanetaryEphemeris(const QString& path)
{
    static const QRegularExpression pattern(QStringLiteral("de[0-9]{3}[a-z]*\\.bsp"));
    return pattern.match(path).hasMatch();
}

// The toolkit takes any file it cannot recognise as a text kernel, so a file
// of no known architecture is a kernel only if it has a data section at all.
bool hasTextKernelData(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        if (file.readLine(4096).contains("\\begindata"))
            return true;
    }
    return false;
}

QString fileNameOf(const QString& path) { return path.split(QLatin1Char('/')).last(); }

// The model and material files handed to one model (the spacecraft's or the
// target's) that wait for a file of the other kind with their base name.
struct MeshFilesWaiting
{
    QString what;
    QStringList files;
    QString mtlHeld;
    QString modelHeld;

    // "Target shape model: a.obj is not read, it waits for a.mtl (not b.mtl)".
    QString describe() const
    {
        QStringList clauses;
        for (const QString& path : files) {
            const bool isMaterial = meshSuffix(path) == QLatin1String("MTL");
            // A model file that waits names the material it holds instead; that material says no more.
            if (isMaterial && files.contains(modelHeld))
                continue;
            const QString base = meshBaseName(path);
            QString clause = fileNameOf(path) + QStringLiteral(" is not read, it waits for ")
                             + (isMaterial ? base + QStringLiteral(".obj or .stl") : base + QStringLiteral(".mtl"));
            const QString& other = isMaterial ? modelHeld : mtlHeld;
            if (path == (isMaterial ? mtlHeld : modelHeld) && !other.isEmpty())
                clause += QStringLiteral(" (not ") + fileNameOf(other) + QStringLiteral(")");
            clauses.append(clause);
        }
        return clauses.isEmpty() ? QString() : what + QStringLiteral(" shape model: ") + clauses.join(QStringLiteral("; "));
    }
};

constexpr int idCellRoom = 1024;

// The toolkit's words for a cell too small for what it was to hold.
bool isCellOverflow(const QByteArray& shortMessage)
{
    return shortMessage == "SPICE(SETEXCESS)" || shortMessage == "SPICE(CELLTOOSMALL)";
}

// Each body's segment spans in an SPK, in the file's order, read in one pass
// over its summaries: the coverage of every body the file gives, which the
// toolkit's coverage lookup would read the whole file once per body to find.
// *whole tells whether the walk read every summary.
QHash<SpiceInt, QVector<QPair<SpiceDouble, SpiceDouble>>> segmentSpansOf(const QByteArray& file, bool* whole)
{
    QHash<SpiceInt, QVector<QPair<SpiceDouble, SpiceDouble>>> spans;
    SpiceErrorProbe probe;
    SpiceInt handle = 0;
    *whole = false;
    dafopr_c(file.constData(), &handle);
    if (probe.failed())
        return spans;
    dafbfs_c(handle);
    SpiceBoolean more = SPICEFALSE;
    daffna_c(&more);
    while (more && !probe.failed()) {
        SpiceDouble summary[5] = {};
        SpiceDouble dc[2] = {};
        SpiceInt ic[6] = {};
        dafgs_c(summary);
        dafus_c(summary, 2, 6, dc, ic);
        spans[ic[0]].append({dc[0], dc[1]});
        daffna_c(&more);
    }
    *whole = !probe.failed();
    // Nothing had failed before the walk, so clearing the flag hides no one
    // else's failure, and lets the close run.
    reset_c();
    dafcls_c(handle);
    return spans;
}

constexpr int windowCellRoom = 2048; // 1024 windows of one object

} // namespace

DataSetLoader::DataSetLoader(DataSetLoadState& state) : m_state(state) {}

void DataSetLoader::emitEvent(DataSetLoadEvent::Kind kind, const QString& text, const QStringList& lines)
{
    DataSetLoadEvent event{kind, text, lines, QDateTime(), QDateTime(), 0.0, 0.0};
    m_events.append(event);
}

void DataSetLoader::warn(const QString& title, const QStringList& lines)
{
    emitEvent(DataSetLoadEvent::Warning, title, lines);
}

bool DataSetLoader::refuseWhilePoolHeld()
{
    // Work that computes with the kernels loaded now would go on with
    // another geometry: nothing of the data set is loaded.
    const QString refusal = kernelPoolRefusal();
    if (refusal.isEmpty())
        return false;
    warn(QStringLiteral("Can't Load Kernel"), {refusal});
    return true;
}

DataSetLoadEvents DataSetLoader::load(const QStringList& chosenPaths)
{
    m_events.clear();
    m_rejected.clear();
    m_state.coverageChanged = 0;
    m_state.newSpacecraft = 0;
    if (chosenPaths.isEmpty())
        return m_events;
    if (refuseWhilePoolHeld())
        return m_events;

    QStringList dskPaths;
    QStringList selection;
    for (const QString& path : chosenPaths)
        (QFileInfo(path).suffix().toLower() == QLatin1String("bds") ? dskPaths : selection).append(path);
    QStringList batch;
    classify(selection, batch);
    vetFiles(dskPaths + batch);
    openDskFiles(dskPaths);
    loadBatch(batch);
    if (!m_rejected.isEmpty()) {
        warn(QStringLiteral("Can't Load Kernel"),
             QStringList{QStringLiteral("QUILLNOVA2 can't load these files:")} + m_rejected);
    }

    // Every load rescans what all loads so far brought in.
    const QStringList spkFiles = m_state.spkFiles;
    for (const QString& spk : spkFiles)
        getSPKInfo(spk);
    const QStringList ikFiles = m_state.ikFiles;
    for (const QString& ik : ikFiles)
        getIKInfo(ik);

    if (m_state.coverageChanged == 1)
        setTimeRange();

    // A spacecraft found before the frames kernel that defines its "_HP"
    // frame is resolved by the load that brings that kernel.
    bool targetMissing = false;
    for (const QString& sc : qAsConst(m_state.scNames))
        targetMissing = targetMissing || !m_state.scToTarget.contains(sc);
    if (m_state.newSpacecraft == 1 || targetMissing)
        setReferenceFrame();

    if (!batch.isEmpty())
        emitEvent(DataSetLoadEvent::KernelListReady, QString(), batch);

    const QString target = m_state.scToTarget.value(m_state.scName);
    emitEvent(DataSetLoadEvent::TargetLabelChanged, target);
    emitEvent(DataSetLoadEvent::FrameSelected, m_state.frameName);
    emitEvent(DataSetLoadEvent::TargetSelected, target);
    emitEvent(DataSetLoadEvent::TimeResent);
    emitEvent(DataSetLoadEvent::StartTimeShown);
    if (!m_state.scNames.isEmpty()) {
        emitEvent(DataSetLoadEvent::InstrumentGroupTitled,
                  QStringLiteral("Instrument && Target of (") + m_state.scNames.first() + QStringLiteral(")"));
    }
    if (!m_state.scToInstruments.isEmpty())
        emitEvent(DataSetLoadEvent::FirstInstrumentResent);

    routeModelFiles();
    reloadTorlundPck();
    return m_events;
}

void DataSetLoader::vetFiles(const QStringList& paths)
{
    m_refusedByCheck.clear();
    QStringList toCheck;
    for (const QString& path : paths) {
        // A folder, a FIFO or a device too: the check says what it is.
        if (!m_state.loadedKernels.contains(path) && !toCheck.contains(path) && QFileInfo::exists(path))
            toCheck.append(path);
    }
    if (toCheck.isEmpty())
        return;
    // The leapseconds the files will be loaded with: the batch's own, else
    // one an earlier load brought (the last loaded is the one the toolkit
    // uses).
    QString leapseconds;
    for (const QStringList* among : {&m_state.loadedKernels, &toCheck}) {
        for (const QString& path : *among) {
            if (KernelVetter::isLeapsecondsKernel(path))
                leapseconds = path;
        }
    }
    const QVector<KernelVerdict> verdicts = KernelVetter().check(toCheck, leapseconds);
    for (int i = 0; i < toCheck.size(); ++i) {
        if (!verdicts.at(i).accepted)
            m_refusedByCheck.insert(toCheck.at(i), verdicts.at(i).reason);
    }
}

bool DataSetLoader::rejectedBeforeLoading(const QString& path)
{
    if (m_refusedByCheck.contains(path))
        m_rejected.append(path + QStringLiteral(": ") + m_refusedByCheck.value(path));
    else if (!QFileInfo(path).isFile())
        m_rejected.append(path + QStringLiteral(": no such file"));
    else
        return false;
    return true;
}

void DataSetLoader::openDskFiles(const QStringList& dskPaths)
{
    for (const QString& path : dskPaths) {
        if (rejectedBeforeLoading(path))
            continue;
        kernelreads::DskSegment dsk;
        {
            SpiceErrorProbe probe;
            dsk = kernelreads::openDsk(toolkitPath(path).constData());
            if (probe.failed()) {
                m_rejected.append(path + QStringLiteral(": ") + lastToolkitFailure());
                if (dsk.opened) {
                    // Nothing had failed before this file, so clearing the
                    // flag hides no one else's failure, and lets the close run.
                    reset_c();
                    dascls_c(dsk.handle);
                }
                continue;
            }
        }
        m_state.dskHandle = dsk.handle;
        m_state.dskDescriptor = dsk.descriptor;
        m_state.dskFound = dsk.found ? SPICETRUE : SPICEFALSE;
        if (dsk.found) {
            m_state.dskVertexCount = dsk.vertexCount;
            m_state.dskPlateCount = dsk.plateCount;
            m_state.allLoadedFiles.append(path);
        }
    }
}

void DataSetLoader::classify(const QStringList& selection, QStringList& batch)
{
    for (const QString& path : selection) {
        if (QFileInfo(path).suffix().toUpper() != QLatin1String("TXT")) {
            classifyPath(path, false, batch);
            continue;
        }
        QFile listFile(path);
        // A FIFO would keep the open waiting for a writer.
        if (!QFileInfo(path).isFile() || !listFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
            warn(QStringLiteral("Can't Open Kernel List File"),
                 {QStringLiteral("QUILLNOVA2 can't open the kernel list file"), path});
            continue;
        }
        const QStringList lines = decodeKernelList(listFile.readAll()).split(QLatin1Char('\n'));
        for (QString line : lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            // A blank line names nothing; lines are otherwise taken as written.
            if (line.trimmed().isEmpty())
                continue;
            classifyPath(line, true, batch);
        }
    }
}

void DataSetLoader::classifyPath(const QString& path, bool fromListFile, QStringList& batch)
{
    const QString suffix = QFileInfo(path).suffix().toUpper();
    const bool isModel = suffix == QLatin1String("OBJ") || suffix == QLatin1String("STL")
                         || (fromListFile && suffix == QLatin1String("TXT"));
    if (isModel || suffix == QLatin1String("MTL")) {
        if (m_state.routedFiles.contains(path))
            return;
    }
    if (isModel) {
        // A model waiting to be routed and chosen again is the same model.
        if (!m_state.modelFiles.contains(path))
            m_state.modelFiles.append(path);
        return;
    }
    if (suffix == QLatin1String("MTL")) {
        if (!m_state.mtlFiles.contains(path))
            m_state.mtlFiles.append(path);
        return;
    }
    batch.append(path);
}

void DataSetLoader::loadBatch(QStringList& batch)
{
    QStringList sent;
    for (const QString& path : qAsConst(batch)) {
        // A kernel is loaded once per process but listed with every batch that names it.
        if (m_state.loadedKernels.contains(path)) {
            sent.append(path);
            continue;
        }
        if (rejectedBeforeLoading(path))
            continue;
        const QByteArray file = toolkitPath(path);
        char arch[32] = {};
        char type[32] = {};
        {
            SpiceErrorProbe probe;
            getfat_c(file.constData(), sizeof arch, sizeof type, arch, type);
            if (probe.failed()) {
                m_rejected.append(path + QStringLiteral(": ") + lastToolkitFailure());
                continue;
            }
        }
        if (qstrcmp(arch, "?") == 0 && !hasTextKernelData(path)) {
            m_rejected.append(path + QStringLiteral(": not a SPICE kernel"));
            continue;
        }
        std::string why;
        if (!furnishWhole(file.constData(), &why)) {
            m_rejected.append(path + QStringLiteral(": ") + QString::fromStdString(why));
            continue;
        }
        m_state.loadedKernels.append(path);
        m_state.allLoadedFiles.append(path);
        sent.append(path);

        const QString kind = QString::fromLatin1(type).toUpper();
        if (kind == QLatin1String("SPK")) {
            if (!isPlanetaryEphemeris(path))
                m_state.spkFiles.append(path);
        } else if (kind == QLatin1String("IK")) {
            m_state.ikFiles.append(path);
        } else if (kind == QLatin1String("PCK")) {
            m_state.pckFiles.append(path);
        }
    }
    batch = sent;
}

int DataSetLoader::getSPKInfo(const QString& spkPath)
{
    const QByteArray file = toolkitPath(spkPath);

    bool spansWhole = false;
    const QHash<SpiceInt, QVector<QPair<SpiceDouble, SpiceDouble>>> spans = segmentSpansOf(file, &spansWhole);

    std::vector<SpiceInt> idStorage(SPICE_CELL_CTRLSZ + idCellRoom);
    SpiceCell ids{SPICE_INT, 0, idCellRoom, 0, SPICETRUE, SPICEFALSE, SPICEFALSE,
                  idStorage.data(), idStorage.data() + SPICE_CELL_CTRLSZ};
    {
        // A failed spkobj_c leaves its own opening of the file behind. Held
        // open here as well, the file is surely open when spkobj_c fails, so
        // closing it twice then undoes exactly that opening and this one.
        SpiceErrorProbe probe;
        SpiceInt handle = 0;
        dafopr_c(file.constData(), &handle);
        if (probe.failed())
            return 0;
        spkobj_c(file.constData(), &ids);
        bool listed = !probe.failed();
        const bool overflowed = !listed && isCellOverflow(SpiceErrorProbe::shortMessage());
        // Nothing had failed before spkobj_c, so clearing the flag hides no
        // one else's failure, and lets the closes run.
        reset_c();
        if (overflowed) {
            // More bodies than the cell holds: spkobj_c gives none of them,
            // so they are taken from the summaries, the first the cell holds.
            listed = spansWhole;
            QList<SpiceInt> first = spans.keys();
            std::sort(first.begin(), first.end());
            first = first.mid(0, idCellRoom);
            scard_c(0, &ids);
            std::copy(first.begin(), first.end(), static_cast<SpiceInt*>(ids.data));
            ids.card = SpiceInt(first.size());
        }
        dafcls_c(handle);
        if (!listed || overflowed)
            dafcls_c(handle);
        if (!listed)
            return 0;
    }
    const SpiceInt* found = static_cast<const SpiceInt*>(ids.data);
    QVector<SpiceInt>& known = m_state.spkObjectIds;
    for (int i = 0, n = card_c(&ids); i < n; ++i) {
        const auto at = std::lower_bound(known.begin(), known.end(), found[i]);
        if ((at == known.end() || *at != found[i]) && known.size() < idCellRoom)
            known.insert(at, found[i]);
    }

    std::vector<SpiceDouble> windowStorage(SPICE_CELL_CTRLSZ + windowCellRoom);
    SpiceCell cover{SPICE_DP, 0, windowCellRoom, 0, SPICETRUE, SPICEFALSE, SPICEFALSE,
                    windowStorage.data(), windowStorage.data() + SPICE_CELL_CTRLSZ};

    const QByteArray picture = m_state.coveragePicture.toLatin1();
    const QVector<SpiceInt> idsSoFar = known;
    for (const SpiceInt id : idsSoFar) {
        if (id < 0) {
            char name[24] = {};
            SpiceBoolean named = SPICEFALSE;
            bodc2n_c(id, sizeof name, name, &named);
            const QString scName = QString::fromLatin1(name);
            if (named && !m_state.scNames.contains(scName)) {
                m_state.scNames.append(scName);
                emitEvent(DataSetLoadEvent::SpacecraftFound, scName);
                m_state.newSpacecraft = 1;
            }
        }

        QVector<QPair<SpiceDouble, SpiceDouble>> windows;
        {
            SpiceErrorProbe probe;
            scard_c(0, &cover);
            for (const auto& span : spans.value(id))
                wninsd_c(span.first, span.second, &cover);
            for (int w = 0, n = probe.failed() ? 0 : wncard_c(&cover); w < n; ++w) {
                SpiceDouble left = 0.0;
                SpiceDouble right = 0.0;
                wnfetd_c(&cover, w, &left, &right);
                windows.append({left, right});
            }
            if (probe.failed())
                continue;
        }

        // Coverage is kept in whole seconds, as the picture writes them; an edge
        // that cannot be written or read back (no leapseconds kernel) is not
        // an epoch at all and moves nothing.
        auto edge = [&picture](SpiceDouble et, QString* text, SpiceDouble* back) {
            SpiceErrorProbe probe;
            char written[64] = {};
            timout_c(et, picture.constData(), sizeof written, written);
            utc2et_c(written, back);
            *text = QString::fromLatin1(written);
            return !probe.failed();
        };
        // The picture truncates, so a start written as it stands lies before
        // the data whenever the window starts inside a second: the coverage
        // then starts at the next second, the first whole second inside the
        // window (a window holding none keeps the truncated one).
        auto firstWholeSecond = [&edge](SpiceDouble left, SpiceDouble right, QString* text, SpiceDouble* back) {
            if (!edge(left, text, back))
                return false;
            if (*back < left && *back >= 0.0) {
                QString next;
                SpiceDouble nextBack = 0.0;
                // Half a second on, so that no rounding of the conversion writes the same second again.
                if (edge(*back + 1.5, &next, &nextBack) && nextBack >= left && nextBack <= right) {
                    *text = next;
                    *back = nextBack;
                }
            }
            return true;
        };
        for (const auto& window : qAsConst(windows)) {
            QString text;
            SpiceDouble back = 0.0;
            if (firstWholeSecond(window.first, window.second, &text, &back) && back >= 0.0
                && back < m_state.coverageStartET) {
                m_state.coverageStartUTC = text;
                m_state.coverageStartET = back;
                m_state.coverageChanged = 1;
            }
            if (edge(window.second, &text, &back) && back > m_state.coverageEndET) {
                m_state.coverageEndUTC = text;
                m_state.coverageEndET = back;
                m_state.coverageChanged = 1;
            }
        }
    }

    // The spacecraft's id comes from its name: the largest id of the scan
    // may well be the target's own ephemeris.
    SpiceInt scCode = 0;
    SpiceBoolean named = SPICEFALSE;
    bodn2c_c(m_state.scName.toLatin1().constData(), &scCode, &named);
    if (named)
        m_state.scId = scCode;
    return 0;
}

int DataSetLoader::getIKInfo(const QString& ikPath)
{
    QFile ik(ikPath);
    if (!ik.open(QIODevice::ReadOnly | QIODevice::Text)) {
        emitEvent(DataSetLoadEvent::ConsoleLine, QStringLiteral("can not read IK kernel file"));
        return 0;
    }
    QTextStream in(&ik);
    in.setCodec(shiftJisCodec());

    QString spacecraft;
    QString instrument;
    bool lastLineNamed = false;
    bool alreadyListed = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.contains(QLatin1String("SPACECRAFT_NAME"))) {
            const QStringList fields = line.split(QLatin1Char('='));
            if (fields.size() > 1)
                spacecraft = fields.at(1);
        }
        if (!line.contains(QLatin1String("NAIF_INSTRUMENT_ID")))
            continue;

        // Without a number after "=" the line names no body: 0 would be read
        // as the solar-system barycentre.
        const QStringList fields = line.trimmed().split(QLatin1Char('='));
        bool isNumber = false;
        const SpiceInt id = fields.size() > 1 ? fields.at(1).trimmed().toInt(&isNumber, 10) : 0;
        char name[24] = {};
        SpiceBoolean named = SPICEFALSE;
        if (isNumber)
            bodc2n_c(id, sizeof name, name, &named);
        lastLineNamed = named;
        if (!named) {
            emitEvent(DataSetLoadEvent::ConsoleLine, QStringLiteral("not found"));
            continue;
        }
        instrument = QString::fromLatin1(name);
        alreadyListed = m_state.instNames.contains(instrument);
        if (!alreadyListed) {
            if (instrument == QLatin1String("HAYABUSA_AMICA"))
                emitEvent(DataSetLoadEvent::InstrumentItemAdded, instrument);
            m_state.instNames.append(instrument);
        }
    }
    if (lastLineNamed && !alreadyListed)
        m_state.scToInstruments[spacecraft].append(instrument);
    return 0;
}

void DataSetLoader::setTimeRange()
{
    m_state.coverageStartDateTime = utcTextToDateTime(m_state.coverageStartUTC);
    m_state.coverageEndDateTime = utcTextToDateTime(m_state.coverageEndUTC);
    DataSetLoadEvent event{DataSetLoadEvent::CoverageChanged, QString(), QStringList(),
                           m_state.coverageStartDateTime, m_state.coverageEndDateTime,
                           m_state.coverageStartET, m_state.coverageEndET};
    m_events.append(event);
}

void DataSetLoader::setReferenceFrame()
{
    const QStringList scNames = m_state.scNames;
    for (const QString& sc : scNames) {
        const QString frame = sc + QStringLiteral("_HP");
        SpiceInt frameCode = 0;
        SpiceInt centre = 0;
        SpiceInt frameClass = 0;
        SpiceInt classId = 0;
        SpiceBoolean known = SPICEFALSE;
        namfrm_c(frame.toLatin1().constData(), &frameCode);
        frinfo_c(frameCode, &centre, &frameClass, &classId, &known);
        if (!known) {
            emitEvent(DataSetLoadEvent::ConsoleLine,
                      QStringLiteral("There is insufficient data for frame:") + QString::number(frameCode));
            continue;
        }
        m_state.targetId = centre;
        char name[64] = {};
        SpiceBoolean named = SPICEFALSE;
        bodc2n_c(centre, sizeof name, name, &named);
        if (!named)
            continue;
        const QString target = QString::fromLatin1(name);
        m_state.targetName = target;
        m_state.scToTarget.insert(sc, target);
        m_state.targetNames.append(target);
        if (!m_state.hpFrames.contains(frame)) {
            m_state.hpFrames.append(frame);
            emitEvent(DataSetLoadEvent::FrameLabelChanged, frame);
        }
    }
}

void DataSetLoader::routeModelFiles()
{
    // Per model (the spacecraft's, the target's): the files handed over in
    // this load that are not yet part of a pair the model reads.
    MeshFilesWaiting waiting[2];
    auto pairs = [](const QString& mtl, const QString& model) {
        return mtl.isEmpty() == model.isEmpty() && meshBaseName(mtl) == meshBaseName(model);
    };
    // An earlier load said that a file waits; when this one brings its pair the word is taken back.
    const bool wasWaiting = !pairs(m_state.targetMtlHeld, m_state.targetModelHeld)
                            || !pairs(m_state.scMtlHeld, m_state.scModelHeld);
    auto hold = [this, &waiting, &pairs](DataSetLoadEvent::Kind kind, const QString& path) {
        const bool toTarget = kind == DataSetLoadEvent::TargetMaterial || kind == DataSetLoadEvent::TargetModel;
        QString& mtl = toTarget ? m_state.targetMtlHeld : m_state.scMtlHeld;
        QString& model = toTarget ? m_state.targetModelHeld : m_state.scModelHeld;
        (meshSuffix(path) == QLatin1String("MTL") ? mtl : model) = path;
        QStringList& files = waiting[toTarget ? 1 : 0].files;
        files.append(path);
        if (pairs(mtl, model)) {
            files.removeAll(mtl);
            files.removeAll(model);
        }
    };
    auto route = [this, &hold](QStringList& entries, DataSetLoadEvent::Kind toSpacecraft,
                               DataSetLoadEvent::Kind toTarget) {
        for (QString& entry : entries) {
            if (entry.isEmpty())
                continue;
            const QString fileName = fileNameOf(entry).toLower();
            for (const QString& sc : qAsConst(m_state.scNames)) {
                if (fileName.contains(sc.toLower())) {
                    emitEvent(toSpacecraft, entry);
                    hold(toSpacecraft, entry);
                    m_state.routedFiles.append(entry);
                    entry.clear();
                    break;
                }
            }
            // A file already given to the spacecraft is not the target's too.
            if (entry.isEmpty())
                continue;
            for (const QString& target : qAsConst(m_state.targetNames)) {
                if (fileName.contains(target.toLower())) {
                    emitEvent(toTarget, entry);
                    hold(toTarget, entry);
                    m_state.routedFiles.append(entry);
                    entry.clear();
                    break;
                }
            }
        }
    };
    route(m_state.mtlFiles, DataSetLoadEvent::SpacecraftMaterial, DataSetLoadEvent::TargetMaterial);
    route(m_state.modelFiles, DataSetLoadEvent::SpacecraftModel, DataSetLoadEvent::TargetModel);

    waiting[0].what = QStringLiteral("Spacecraft");
    waiting[0].mtlHeld = m_state.scMtlHeld;
    waiting[0].modelHeld = m_state.scModelHeld;
    waiting[1].what = QStringLiteral("Target");
    waiting[1].mtlHeld = m_state.targetMtlHeld;
    waiting[1].modelHeld = m_state.targetModelHeld;
    QStringList lines;
    for (const MeshFilesWaiting& w : waiting) {
        const QString line = w.describe();
        if (!line.isEmpty())
            lines += line;
    }
    const bool nowWaiting = !pairs(m_state.targetMtlHeld, m_state.targetModelHeld)
                            || !pairs(m_state.scMtlHeld, m_state.scModelHeld);
    if (!lines.isEmpty() || (wasWaiting && !nowWaiting))
        emitEvent(DataSetLoadEvent::StatusMessage, lines.join(QStringLiteral("; ")));
}

void DataSetLoader::reloadTorlundPck()
{
    // Loading it again makes its constants win over any PCK loaded after it.
    // It is read from the disk again, where it may have changed since it was
    // checked: a file the check now refuses keeps its earlier load.
    QStringList refused;
    for (const QString& pck : qAsConst(m_state.pckFiles)) {
        if (QFileInfo(pck).fileName() != QLatin1String("itokawa_torlund_n3.tpc"))
            continue;
        const KernelVerdict verdict = KernelVetter().check(pck);
        if (!verdict.accepted) {
            refused.append(pck + QStringLiteral(": ") + verdict.reason);
            continue;
        }
        const QByteArray file = toolkitPath(pck);
        {
            SpiceErrorProbe probe;
            unloadKernel(file.constData());
        }
        std::string why;
        if (!furnishWhole(file.constData(), &why))
            refused.append(pck + QStringLiteral(": ") + QString::fromStdString(why));
    }
    if (!refused.isEmpty()) {
        warn(QStringLiteral("Can't Load Kernel"),
             QStringList{QStringLiteral("QUILLNOVA2 can't load these files:")} + refused);
    }
}

SpiceDouble utcTextToEt(const QString& utc, SpiceDouble keep, bool* ok)
{
    SpiceErrorProbe probe;
    SpiceDouble et = keep;
    utc2et_c(utc.toLatin1().constData(), &et);
    const bool converted = !probe.failed();
    if (ok)
        *ok = converted;
    return converted ? et : keep;
}

QDateTime utcTextToDateTime(const QString& text)
{
    const QStringList dateAndTime = text.split(QLatin1Char('T'));
    if (dateAndTime.size() != 2)
        return QDateTime();
    const QStringList ymd = dateAndTime.at(0).split(QLatin1Char('-'));
    if (ymd.size() != 3)
        return QDateTime();
    bool okYear = false;
    bool okMonth = false;
    bool okDay = false;
    const QDate date(ymd.at(0).toInt(&okYear, 10), ymd.at(1).toInt(&okMonth, 10), ymd.at(2).toInt(&okDay, 10));
    const QTime time = QTime::fromString(dateAndTime.at(1), QStringLiteral("hh:mm:ss"));
    if (!okYear || !okMonth || !okDay || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

