#include "kernelfiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QTextCodec>

#include <array>
#include <cmath>
#include <cstdio>

#include <sys/stat.h>

#include "datarules.h"
#include "replacefile.h"
#include "spiceerrorprobe.h"
#include "utilityfields.h"

namespace kernelfiles {

QString editorText(QString rawDocumentText)
{
    return rawDocumentText.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

namespace {

// The Lagrange degree of the SPK segments made: mkspk interpolates over
// windows of this many records plus one.
constexpr long spkPolynomialDegree = 2;

QString quotedPiece(const QString& piece)
{
    // A text kernel ends a string at a lone quote; a doubled one stands for
    // one quote inside it.
    QString inner = piece;
    inner.replace("'", "''");
    return "'" + inner + "'";
}

// The toolkit keeps at most 80 bytes of one string and cuts the rest without
// a word (even inside a UTF-8 character); it drops trailing blanks; it reads
// a piece ending with '+' as continued by the next, and skips what lies past
// byte 132 of a line. So a value goes out as pieces of at most 78 bytes each
// (79 with the '+'), whose lines stay under 132 bytes with every quote
// doubled; a piece that has to end with a blank or a '+' of its own gets a
// '+' after it as well, which the readers take away again.
constexpr int longestPieceBytes = 78;
constexpr int longestQuotedBytes = 100;

bool needsMarker(const QString& piece)
{
    return piece.endsWith(' ') || piece.endsWith('+');
}

QStringList valuePieces(const QString& value)
{
    QStringList pieces;
    QString piece;
    int bytes = 0;
    int quotedBytes = 2;
    for (int at = 0; at < value.size();) {
        // One character at a time, a surrogate pair whole, so no piece ends
        // inside a character.
        const int length = value.at(at).isHighSurrogate() && at + 1 < value.size() ? 2 : 1;
        const QString character = value.mid(at, length);
        const int characterBytes = character.toUtf8().size();
        const int characterQuoted = character == "'" ? 2 : characterBytes;
        if (bytes + characterBytes > longestPieceBytes || quotedBytes + characterQuoted + 1 > longestQuotedBytes) {
            pieces << piece;
            piece.clear();
            bytes = 0;
            quotedBytes = 2;
        }
        piece += character;
        bytes += characterBytes;
        quotedBytes += characterQuoted;
        at += length;
    }
    pieces << piece;
    return pieces;
}

QString quoted(const QString& value)
{
    const QStringList pieces = valuePieces(value);
    QStringList written;
    for (int i = 0; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        written << quotedPiece(!last || needsMarker(pieces.at(i)) ? pieces.at(i) + "+" : pieces.at(i));
    }
    if (written.size() == 1)
        return written.first();
    return "( " + written.join("\n      ") + " )";
}

QString spkKey(const char* keyword)
{
    return QString(keyword).leftJustified(18, ' ') + "= ";
}

QString ckKey(const char* keyword)
{
    return QString(keyword).leftJustified(23, ' ') + "= ";
}

// Editor times are read as the programs read the data file's times: a text
// they refuse, or read as another time, must not be taken here either.
bool readEpoch(const QString& text, SpiceDouble* et)
{
    return utilityfields::readTime(text, et);
}

QString dataFileName(const QString& kernelPath, const QString& suffix)
{
    const QString name = kernelPath.split('/').last();
    if (name.endsWith("." + suffix, Qt::CaseInsensitive))
        return "./" + name.left(name.size() - suffix.size()) + "txt";
    return "./" + name + ".txt";
}

QString collapse(const QString& line)
{
    return line.trimmed().simplified();
}

// A data line as the programs read it back: its epoch and its numbers.
struct ReadBack
{
    SpiceDouble et = 0.0;
    std::vector<double> values;
};

// Why the programs would not read a data line back as the epoch `et` and
// the numbers it holds: the epoch takes the fields before the last
// `numberCount`. Empty when they would; `read` then holds what they read.
QString readBackProblem(const QString& line, SpiceDouble et, int numberCount, ReadBack* read)
{
    const QStringList fields = utilityfields::split(line);
    const int epochCount = int(fields.size()) - numberCount;
    if (epochCount < 1)
        return QString("the data line '%1' lacks fields").arg(line);
    const QString epoch = QStringList(fields.mid(0, epochCount)).join(' ');
    if (!utilityfields::readTime(epoch, &read->et))
        return QString("the time would be written as '%1', which the programs cannot read").arg(epoch);
    // The data file gives the second to six decimals.
    if (std::fabs(read->et - et) > 1e-6)
        return QString("the time would be written as '%1', which the programs read as another time").arg(epoch);
    read->values.clear();
    for (int k = epochCount; k < fields.size(); ++k) {
        double value = 0.0;
        if (!utilityfields::readNumber(fields.at(k), &value))
            return QString("a value would be written as '%1', which the programs cannot read").arg(fields.at(k));
        read->values.push_back(value);
    }
    return QString();
}

// The data lines of an editor's text, one a row, made by `makeLine` from the
// row's epoch text, its epoch and its three values. Blank rows are passed
// over; rows that are no data line are named in `refused` and left out. With
// `numberCount` above zero the lines are for a kernel-making program, which
// reads each line's last `numberCount` fields as numbers and the fields
// before them as its time, and needs the times, as written, in increasing
// order: rows it would read otherwise, or not at all, are refused too, with
// the reason. `records`, when given, receives what the program reads of each
// line kept, and `names` each line's row as a refusal names it.
template <typename MakeLine>
QStringList editorDataLines(const QString& editorText, QStringList* refused, MakeLine makeLine, int numberCount = 0,
                            std::vector<ReadBack>* records = nullptr, QStringList* names = nullptr)
{
    QStringList lines;
    QStringList bad;
    std::vector<double> written;
    const QStringList pieces = editorText.split('\n');
    for (int i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        if (piece.simplified().trimmed().isEmpty())
            continue;
        const QString name = QString("line %1: %2").arg(i + 1).arg(piece.trimmed());
        EditorFields f;
        if (!readEditorLine(piece, &f)) {
            bad << name;
            continue;
        }
        const QString line = collapse(makeLine(f));
        if (numberCount > 0) {
            ReadBack read;
            QString problem = readBackProblem(line, f.et, numberCount, &read);
            // The program orders the times it reads, rounded as written: two
            // typed times within the rounding are one time to it.
            if (problem.isEmpty())
                problem = utilityfields::orderProblem(written, read.et);
            if (!problem.isEmpty()) {
                bad << name + " (" + problem + ")";
                continue;
            }
            written.push_back(read.et);
            if (records)
                records->push_back(read);
        }
        if (names)
            *names << name;
        lines << line;
    }
    if (refused)
        *refused = bad;
    return lines;
}

} // namespace

bool readEditorLine(const QString& line, EditorFields* fields)
{
    // Typed lines may hold doubled blanks or tabs: any run of white space
    // separates two fields.
    const QStringList f = line.simplified().split(' ', Qt::SkipEmptyParts);
    if (f.size() != 4)
        return false;
    EditorFields read;
    read.epochText = f.at(0);
    if (!readEpoch(read.epochText, &read.et))
        return false;
    for (int i = 0; i < 3; ++i)
        if (!utilityfields::readNumber(f.at(i + 1), &read.values[i]))
            return false;
    *fields = read;
    return true;
}

QStringList spkSetupLines(const SpkSetup& s)
{
    return {
        "\\begindata",
        "INPUT_DATA_TYPE   = 'STATES'",
        "OUTPUT_SPK_TYPE   = 9",
        spkKey("OBJECT_ID") + QString::number(s.objectID, 10),
        spkKey("OBJECT_NAME") + quoted(s.scName),
        spkKey("CENTER_ID") + QString::number(s.centerID, 10),
        spkKey("CENTER_NAME") + quoted(s.targetName),
        spkKey("FRAME_DEF_FILE") + quoted(s.fkFile),
        spkKey("REF_FRAME_NAME") + quoted(s.frameName),
        "PRODUCER_ID       = 'QUILLNOVA2'",
        "DATA_ORDER        = 'EPOCH X Y Z VX VY VZ'",
        "INPUT_DATA_UNITS  = ('ANGLES=DEGREES' 'DISTANCES=km')",
        "DATA_DELIMITER    = ' '",
        "LINES_PER_RECORD  = 1",
        spkKey("LEAPSECONDS_FILE") + quoted(s.lskFile),
        "IGNORE_FIRST_LINE = 0",
        spkKey("POLYNOM_DEGREE") + QString::number(spkPolynomialDegree),
        "SEGMENT_ID\t     = 'SPK_STATES_09'",
        spkKey("INPUT_DATA_FILE") + quoted(s.inputDataFileName),
        spkKey("OUTPUT_SPK_FILE") + quoted(s.outputSPKFileName),
    };
}

QStringList ckSetupLines(const CkSetup& s)
{
    return {
        "\\begindata",
        ckKey("LSK_FILE_NAME") + quoted(s.lskFile),
        ckKey("SCLK_FILE_NAME") + quoted(s.sclkFile),
        ckKey("FRAMES_FILE_NAME") + quoted(s.fkFile),
        "CK_TYPE                = 3",
        ckKey("INSTRUMENT_ID") + QString::number(s.instrumentID, 10),
        ckKey("REFERENCE_FRAME_NAME") + quoted(s.frameName),
        "ANGULAR_RATE_PRESENT   = 'MAKE UP/NO AVERAGING'",
        "QUATERNION_NORM_ERROR  = 0.5",
        "INPUT_TIME_TYPE        = 'UTC'",
        "INPUT_DATA_TYPE        = 'SPICE QUATERNIONS'",
        "PRODUCER_ID            = 'QUILLNOVA2'",
    };
}

namespace {

// The keys a setup text assigns an empty string (''): the toolkit's text
// kernel reader refuses such a file whole, so it must not be written.
QStringList emptySetupValues(const QString& setupText)
{
    static const QRegularExpression emptyValue(QStringLiteral("^\\s*(\\w+)\\s*=\\s*''\\s*$"));
    QStringList keys;
    for (const QString& line : setupText.split('\n')) {
        const QRegularExpressionMatch m = emptyValue.match(line);
        if (m.hasMatch())
            keys << m.captured(1);
    }
    return keys;
}

QString emptySetupValuesMessage(const QStringList& keys)
{
    return QString("The setup file would leave %1 empty, and no kernel-making utility can read a setup file "
                   "with an empty value. Load the kernels it names (leapseconds, spacecraft clock, frames) "
                   "and read the data set first.")
        .arg(keys.join(", "));
}

// One quoted string of a setup text's data and the key it belongs to.
struct QuotedValue
{
    QString key;
    QString value;
};

// The string values of the data blocks of a setup text, quotes undoubled and
// continued pieces joined, each with the key whose assignment holds it. A
// string left open at a line's end goes on in the next line, as a value with
// a line break in it does.
QList<QuotedValue> quotedValues(const QString& text)
{
    static const QRegularExpression assignment(QStringLiteral("^\\s*(\\w+)\\s*\\+?="));
    QList<QuotedValue> values;
    QString key;
    bool inData = false;
    bool inQuote = false;
    QString value;
    const QStringList lines = text.split('\n');
    for (const QString& line : lines) {
        if (!inQuote) {
            const QString trimmedLine = line.trimmed();
            if (trimmedLine.startsWith("\\begindata")) {
                inData = true;
                continue;
            }
            if (trimmedLine.startsWith("\\begintext")) {
                inData = false;
                continue;
            }
            if (!inData)
                continue;
            // Matched before the first quote: a broken character in a value
            // would fail the whole match.
            if (const QRegularExpressionMatch m = assignment.match(line.left(line.indexOf('\''))); m.hasMatch())
                key = m.captured(1);
        } else {
            value += '\n';
        }
        for (int i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (!inQuote) {
                inQuote = c == '\'';
                value.clear();
            } else if (c == '\'' && i + 1 < line.size() && line.at(i + 1) == '\'') {
                value += c;
                ++i;
            } else if (c == '\'') {
                inQuote = false;
                values.append({key, value});
            } else {
                value += c;
            }
        }
    }
    if (inQuote)
        values.append({key, value});
    // Pieces continued with '+' make one value, as the utilities read it.
    QList<QuotedValue> joined;
    bool continued = false;
    for (const QuotedValue& v : values) {
        const bool marked = v.value.endsWith('+');
        const QString text = marked ? v.value.chopped(1) : v.value;
        if (continued && joined.last().key == v.key)
            joined.last().value += text;
        else
            joined.append({v.key, text});
        continued = marked;
    }
    return joined;
}

// What keeps a value from coming back from a text kernel as it was written;
// empty when nothing does. The toolkit reads a tab as a blank, ends the
// string at a line break and keeps other control characters only sometimes.
QString unwritableReason(const QString& value)
{
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == '\n' || c == '\r')
            return "a line break";
        if (c == '\t')
            return "a tab";
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return "a control character";
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return "a broken character that has no UTF-8 form";
    }
    return QString();
}

// A value as a message shows it: control characters as escapes, so a line
// break or a tab can be seen where it stands.
QString shownValue(const QString& value)
{
    QString shown;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\t')
            shown += "\\t";
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QString("\\x%1").arg(c.unicode(), 2, 16, QChar('0'));
        else if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate())
            shown += value.mid(i++, 2);
        else if (c.isSurrogate())
            shown += QString("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
        else
            shown += c;
    }
    return shown;
}

QString unwritableValuesMessage(const QString& setupText)
{
    QStringList problems;
    for (const QuotedValue& v : quotedValues(setupText))
        if (const QString reason = unwritableReason(v.value); !reason.isEmpty())
            problems << QString("%1 = '%2' holds %3").arg(v.key, shownValue(v.value), reason);
    if (problems.isEmpty())
        return QString();
    return QString("The setup file cannot carry these values as they are: the kernel-making utilities would read "
                   "other ones. Choose names and folders without such characters.\n")
           + problems.join('\n');
}

} // namespace

Occupant occupantOf(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return Occupant::Link;
    if (!info.exists())
        return Occupant::None;
    return info.isFile() ? Occupant::PlainFile : Occupant::Other;
}

bool FileStamp::operator==(const FileStamp& other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
           && modifiedNs == other.modifiedNs;
}

FileStamp stampOf(const QString& path)
{
    FileStamp stamp;
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

bool WrittenDataFiles::write(const QString& path, const QStringList& lines, QString* error)
{
    if (!writeTextFile(path, dataText(lines), error))
        return false;
    m_stamps.insert(QFileInfo(path).absoluteFilePath(), stampOf(path));
    return true;
}

bool WrittenDataFiles::holds(const QString& path) const
{
    const auto written = m_stamps.constFind(QFileInfo(path).absoluteFilePath());
    return written != m_stamps.constEnd() && *written == stampOf(path);
}

namespace {

QString linkNote(const QString& path)
{
    const QString target = QFileInfo(path).symLinkTarget();
    return target.isEmpty() ? QString("a link") : QString("a link to %1").arg(target);
}

} // namespace

QString dataFileRefusal(const QString& dataFile, bool agreed)
{
    switch (occupantOf(dataFile)) {
    case Occupant::None:
        return QString();
    case Occupant::PlainFile:
        return agreed ? QString()
                      : QString("The data file %1 exists already, and Create did not write it. It is kept: "
                                "Create replaces it only when you agree to. Nothing was written.")
                            .arg(dataFile);
    case Occupant::Link:
        return agreed ? QString()
                      : QString("The data file %1 is %2, which Create did not make. The link and what it points "
                                "to are kept: Create replaces the link only when you agree to. Nothing was "
                                "written.")
                            .arg(dataFile, linkNote(dataFile));
    case Occupant::Other:
        break;
    }
    return QString("The data file %1 exists already and is no file (a folder, say). It is kept, and nothing was "
                   "written: choose another kernel name.")
        .arg(dataFile);
}

QString replaceDataFileQuestion(const QString& dataFile)
{
    if (occupantOf(dataFile) == Occupant::Link)
        return QString("The data file %1 is %2, which Create did not make. Replace the link itself with this "
                       "kernel's data file? What it points to is kept as it is.")
            .arg(dataFile, linkNote(dataFile));
    return QString("The data file %1 exists already, and Create did not write it. Replace it with this kernel's "
                   "data?")
        .arg(dataFile);
}

bool dataFileNeedsAgreement(const QString& kernelPath, const QString& dataFile, const QString& setupFile,
                            bool wroteIt)
{
    const Occupant occupant = occupantOf(dataFile);
    return (occupant == Occupant::PlainFile || occupant == Occupant::Link) && !wroteIt
           && fileClash(kernelPath, dataFile, setupFile).isEmpty();
}

bool writeSetupFile(const QString& path, const QString& text, QString* error)
{
    // Written through a link, the file it points to would be rewritten; put
    // in its place, the link someone set up would be gone.
    if (occupantOf(path) == Occupant::Link) {
        if (error)
            *error = QString("The setup file %1 is %2. The setup file is written only as a file of its own, so "
                             "nothing was written and the link and what it points to are kept: remove or rename "
                             "the link, then Create again.")
                         .arg(path, linkNote(path));
        return false;
    }
    if (const QStringList empty = emptySetupValues(text); !empty.isEmpty()) {
        if (error)
            *error = emptySetupValuesMessage(empty);
        return false;
    }
    if (const QString message = unwritableValuesMessage(text); !message.isEmpty()) {
        if (error)
            *error = message;
        return false;
    }
    return writeTextFile(path, text, error);
}

QString setupText(const QStringList& lines)
{
    return lines.join('\n') + "\n\n";
}

bool writeTextFile(const QString& path, const QString& text, QString* error)
{
    QString why;
    if (replaceFile(path, QTextCodec::codecForLocale()->fromUnicode(text), &why))
        return true;
    if (error)
        *error = "Can't write " + why;
    return false;
}

QString spkDataFileName(const QString& kernelPath)
{
    return dataFileName(kernelPath, "bsp");
}

QString ckDataFileName(const QString& kernelPath)
{
    return dataFileName(kernelPath, "bc");
}

bool definesFrame(const QString& kernelPath, const QString& frameName)
{
    if (frameName.isEmpty())
        return false;
    QFile file(kernelPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString key = "FRAME_" + frameName.trimmed().toUpper();
    // Only the data blocks count: the comment blocks of frames kernels often
    // quote the assignments they explain.
    bool inData = false;
    while (!file.atEnd()) {
        const QString line = QString::fromLatin1(file.readLine()).trimmed();
        if (line.startsWith("\\begindata"))
            inData = true;
        else if (line.startsWith("\\begintext"))
            inData = false;
        else if (inData && line.startsWith(key)) {
            const QString rest = line.mid(key.size()).trimmed();
            if (rest.startsWith('=') || rest.startsWith("+="))
                return true;
        }
    }
    return false;
}

QString frameKernelFor(const QStringList& frameKernels, const QString& frameName)
{
    for (int i = frameKernels.size() - 1; i >= 0; --i)
        if (definesFrame(frameKernels.at(i), frameName))
            return frameKernels.at(i);
    return frameKernels.isEmpty() ? QString() : frameKernels.last();
}

QString kernelFileType(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return "missing";
    const QByteArray name = path.toUtf8();
    SpiceErrorProbe probe;
    SpiceChar arch[32] = {};
    SpiceChar type[32] = {};
    getfat_c(name.constData(), sizeof arch, sizeof type, arch, type);
    if (probe.failed() || type[0] == '\0')
        return "unknown";
    return QString::fromLatin1(type);
}

QString fileClash(const QString& kernelPath, const QString& dataFile, const QString& setupFile)
{
    // The programs never replace a kernel: a run would only end in their refusal.
    if (QFileInfo::exists(kernelPath))
        return QString("The kernel %1 exists already. It is kept: mkspk and msopck never replace a kernel. "
                       "Choose another name, or move the old kernel away first.")
            .arg(kernelPath);
    const auto same = [](const QString& a, const QString& b) {
        return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
    };
    if (same(dataFile, setupFile))
        return QString("The kernel name %1 gives the data file %2, which is the setup file itself: "
                       "choose another kernel name.")
            .arg(kernelPath, dataFile);
    if (same(kernelPath, setupFile) || same(kernelPath, dataFile))
        return QString("The kernel %1 would overwrite the setup or data file it is made from: "
                       "choose another kernel name.")
            .arg(kernelPath);
    return QString();
}

QString number6(double value)
{
    // Adding zero turns a negative zero into zero, which reads better in a file.
    return QString::number(value + 0.0, 'g', 6);
}

QString editorLine(SpiceDouble et, double a, double b, double c)
{
    SpiceChar utc[40] = {};
    et2utc_c(et, "ISOC", 0, sizeof utc, utc);
    return QString::fromLatin1(utc) + " " + number6(a) + " " + number6(b) + " " + number6(c);
}

QStringList mergeEpochLine(const QString& editorText, SpiceDouble et, const QString& newLine)
{
    QMap<double, QString> byEpoch;
    QStringList unreadable;
    const QStringList pieces = editorText.split('\n');
    for (const QString& piece : pieces) {
        const QString simple = piece.simplified().trimmed();
        if (simple.isEmpty())
            continue;
        const QString first = simple.split(' ').first();
        std::printf("s:%s\n", first.toUtf8().constData());
        SpiceDouble lineEt = 0.0;
        if (readEpoch(first, &lineEt))
            byEpoch.insert(lineEt, piece);
        else
            unreadable << piece;
    }
    std::fflush(stdout);
    // The new line is keyed like the others, by the whole second its text
    // shows, so an epoch with a fraction of a second replaces its listed line.
    SpiceDouble newEt = et;
    readEpoch(newLine.simplified().split(' ').first(), &newEt);
    byEpoch.insert(newEt, newLine);
    return QStringList(byEpoch.values()) + unreadable;
}

void attitudeQuaternion(double roll, double pitch, double yaw, SpiceDouble q[4])
{
    const double r0 = roll >= 0.0 ? 180.0 - roll : -(180.0 + roll);
    const SpiceDouble rpd = rpd_c();
    // The angles describe the instrument-to-reference rotation; a CK holds
    // the reference-to-instrument one, its transpose.
    SpiceDouble toReference[3][3];
    eul2m_c(-r0 * rpd, -pitch * rpd, -(yaw + 90.0) * rpd, 1, 2, 3, toReference);
    SpiceDouble toInstrument[3][3];
    xpose_c(toReference, toInstrument);
    m2q_c(toInstrument, q);
}

void eulerQuaternion(double angle3, double angle2, double angle1, SpiceDouble q[4])
{
    const SpiceDouble rpd = rpd_c();
    SpiceDouble m[3][3];
    eul2m_c(angle3 * rpd, angle2 * rpd, angle1 * rpd, 3, 2, 1, m);
    m2q_c(m, q);
}

QString quaternionLine(const QString& epochText, const SpiceDouble q[4])
{
    return epochText + " " + number6(q[0]) + " " + number6(q[1]) + " " + number6(q[2]) + " " + number6(q[3]);
}

QString spkEpochText(SpiceDouble et)
{
    // A fraction of a second is kept, to the microsecond: cut off, the state
    // would land early, and two states in one second would tie.
    SpiceChar text[64] = {};
    timout_c(et, "YYYY Mon DD HR:MN:SC.###### ::RND ::UTC", sizeof text, text);
    QString epoch = QString::fromLatin1(text);
    const int point = epoch.lastIndexOf('.');
    if (point < 0)
        return epoch;
    while (epoch.size() > point + 1 && epoch.endsWith('0'))
        epoch.chop(1);
    if (epoch.size() == point + 1)
        epoch.chop(1);
    return epoch;
}

QStringList spkDataLines(const QString& editorText, QStringList* refused)
{
    QStringList bad;
    std::vector<ReadBack> records;
    QStringList names;
    // mkspk reads the six values at the end and takes the fields before them
    // as the epoch.
    QStringList lines = editorDataLines(
        editorText, &bad,
        [](const EditorFields& f) -> QString {
            // The editor shows x and y negated against the toolkit's frame.
            const double x = -f.values[0];
            const double y = -f.values[1];
            const double z = f.values[2];
            return spkEpochText(f.et) + " " + number6(x) + " " + number6(y) + " " + number6(z) + " 0 0 0";
        },
        6, &records, &names);
    // mkspk refuses states its interpolation would overflow on, as written.
    std::vector<double> epochs;
    std::vector<std::array<double, 6>> states;
    for (const ReadBack& record : records) {
        epochs.push_back(record.et);
        states.push_back({record.values[0], record.values[1], record.values[2], record.values[3], record.values[4],
                          record.values[5]});
    }
    if (const auto window = kernelutilities::interpolationOverflow(epochs, states, spkPolynomialDegree)) {
        const int at = int(window->biggestAt);
        bad << names.at(at)
                   + QString(" (a state of %1 km is too large for the kernel's interpolation between this line and "
                             "its neighbours: it would overflow)")
                         .arg(window->biggest, 0, 'g', 6);
        lines.removeAt(at);
    }
    if (refused)
        *refused = bad;
    return lines;
}

QStringList ckDataLines(const QString& editorText, QStringList* refused)
{
    return editorDataLines(
        editorText, refused,
        [](const EditorFields& f) -> QString {
            SpiceDouble q[4];
            attitudeQuaternion(f.values[0], f.values[1], f.values[2], q);
            return quaternionLine(f.epochText, q);
        },
        4);
}

QStringList eulerQuaternionLines(const QString& editorText, QStringList* refused)
{
    return editorDataLines(editorText, refused, [](const EditorFields& f) -> QString {
        SpiceDouble q[4];
        eulerQuaternion(f.values[0], f.values[1], f.values[2], q);
        return quaternionLine(f.epochText, q);
    });
}

QString refusedLinesMessage(const QStringList& refused)
{
    return QString("These lines cannot go into a kernel: each needs a time that mkspk and msopck read, then "
                   "three finite numbers, and a time later than the line before it. Nothing was written:\n") +
           refused.join('\n');
}

QString dataText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + "\n";
    return text;
}

QString UtilityCommand::display() const
{
    return (QStringList(program) + arguments).join(' ');
}

QString defaultUtilityPath(const QString& standardFolder, const QString& name)
{
    const QString standard = standardFolder + "/" + name;
    if (QFileInfo(standard).isExecutable())
        return standard;
    return QCoreApplication::applicationDirPath() + "/" + name;
}

QString mkspkProgram()
{
    QSettings settings("QUILLNOVA2", "QUILLNOVA2");
    return settings.value("kerneltools/mkspk", defaultUtilityPath("/usr/local/bin", "mkspk")).toString();
}

QString msopckProgram()
{
    QSettings settings("QUILLNOVA2", "QUILLNOVA2");
    return settings.value("kerneltools/msopck", defaultUtilityPath("/usr/local/bin", "msopck")).toString();
}

UtilityCommand mkspkCommand(const QString& setupFile, const QString& dataFile)
{
    return {mkspkProgram(), {"-setup", setupFile, dataFile}};
}

UtilityCommand msopckCommand(const QString& setupFile, const QString& dataFile, const QString& kernelPath)
{
    return {msopckProgram(), {setupFile, dataFile, kernelPath}};
}

} // namespace kernelfiles
