#include "kernelfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QTextStream>

#include <cstdio>

#include "spiceerrorprobe.h"

namespace kernelfiles {

namespace {

QString quoted(const QString& value)
{
    // mkspk and msopck take the text between the quotes as it stands.
    return "'" + value + "'";
}

QString spkKey(const char* keyword)
{
    return QString(keyword).leftJustified(18, ' ') + "= ";
}

QString ckKey(const char* keyword)
{
    return QString(keyword).leftJustified(23, ' ') + "= ";
}

bool readEpoch(const QString& text, SpiceDouble* et)
{
    if (text.isEmpty())
        return false;
    const QByteArray utf8 = text.toUtf8();
    SpiceErrorProbe probe;
    SpiceDouble value = 0.0;
    utc2et_c(utf8.constData(), &value);
    if (probe.failed())
        return false;
    *et = value;
    return true;
}

QString dataFileName(const QString& kernelPath, const QString& suffix)
{
    const QString name = kernelPath.split('/').last();
    if (name.endsWith("." + suffix, Qt::CaseInsensitive))
        return "./" + name.left(name.size() - suffix.size()) + "txt";
    return "./" + name + ".txt";
}

// Fields 1 to 4 of an editor line, split at single blanks as the editor's
// format has them; false when the line holds fewer.
bool editorFields(const QString& line, QStringList* fields)
{
    *fields = line.split(' ');
    return fields->size() >= 4;
}

QString collapse(const QString& line)
{
    return line.trimmed().simplified();
}

// The data lines of an editor's text, one a row, made by `makeLine` from the
// row's fields and epoch. Blank rows are passed over; rows with too few fields
// or no readable epoch are counted in `skipped` and left out.
template <typename MakeLine>
QStringList editorDataLines(const QString& editorText, int* skipped, MakeLine makeLine)
{
    QStringList lines;
    int bad = 0;
    for (const QString& piece : editorText.split('\n')) {
        if (piece.simplified().trimmed().isEmpty())
            continue;
        QStringList f;
        SpiceDouble et = 0.0;
        if (!editorFields(piece, &f) || !readEpoch(f.at(0), &et)) {
            ++bad;
            continue;
        }
        lines << collapse(makeLine(f, et));
    }
    if (skipped)
        *skipped = bad;
    return lines;
}

} // namespace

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
        "POLYNOM_DEGREE    = 2",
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

QString setupText(const QStringList& lines)
{
    return lines.join('\n') + "\n\n";
}

bool writeTextFile(const QString& path, const QString& text, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        if (error)
            *error = QString("Can't write %1: %2").arg(path, file.errorString());
        return false;
    }
    QTextStream out(&file);
    out << text;
    out.flush();
    file.close();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QString("Can't write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString spkDataFileName(const QString& kernelPath)
{
    return dataFileName(kernelPath, "bsp");
}

QString ckDataFileName(const QString& kernelPath)
{
    return dataFileName(kernelPath, "bc");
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
    byEpoch.insert(et, newLine);
    return QStringList(byEpoch.values()) + unreadable;
}

void attitudeQuaternion(double roll, double pitch, double yaw, SpiceDouble q[4])
{
    const double r0 = roll >= 0.0 ? 180.0 - roll : -(180.0 + roll);
    const SpiceDouble rpd = rpd_c();
    SpiceDouble m[3][3];
    eul2m_c(-r0 * rpd, -pitch * rpd, -(yaw + 90.0) * rpd, 1, 2, 3, m);
    m2q_c(m, q);
}

QStringList spkDataLines(const QString& editorText, int* skipped)
{
    return editorDataLines(editorText, skipped, [](const QStringList& f, SpiceDouble et) -> QString {
        SpiceChar epoch[32] = {};
        timout_c(et, "YYYY Mon DD HR:MN:SC ::UTC", sizeof epoch, epoch);
        // The editor shows x and y negated against the toolkit's frame.
        const double x = -f.at(1).toDouble();
        const double y = -f.at(2).toDouble();
        const double z = f.at(3).toDouble();
        return QString::fromLatin1(epoch) + " " + number6(x) + " " + number6(y) + " " + number6(z) + " 0 0 0";
    });
}

QStringList ckDataLines(const QString& editorText, int* skipped)
{
    return editorDataLines(editorText, skipped, [](const QStringList& f, SpiceDouble) -> QString {
        SpiceDouble q[4];
        attitudeQuaternion(f.at(1).toDouble(), f.at(2).toDouble(), f.at(3).toDouble(), q);
        return f.at(0) + " " + number6(q[0]) + " " + number6(q[1]) + " " + number6(q[2]) + " " + number6(q[3]);
    });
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

QString mkspkProgram()
{
    QSettings settings("QUILLNOVA2", "QUILLNOVA2");
    return settings.value("kerneltools/mkspk", "/usr/local/bin/mkspk").toString();
}

QString msopckProgram()
{
    QSettings settings("QUILLNOVA2", "QUILLNOVA2");
    return settings.value("kerneltools/msopck", "/usr/local/bin/msopck").toString();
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
