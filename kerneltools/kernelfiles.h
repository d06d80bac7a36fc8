#ifndef KERNELFILES_H
#define KERNELFILES_H

// Texts and files the kernel tools hand to the NAIF utilities mkspk and
// msopck, as plain functions a test can drive without a window.

#include <QHash>
#include <QString>
#include <QStringList>

#include "spicetoolkit.h"

namespace kernelfiles {

// The text of an editor's document as typed: QTextEdit's plain text turns a
// no-break space into a blank and a line separator into a line break, which
// would change a path on its way into a setup file. Paragraphs end in '\n'.
QString editorText(QString rawDocumentText);

// Values of one mkspk setup file (a type-9 SPK segment of states).
struct SpkSetup
{
    SpiceInt objectID = 0;
    QString scName;
    SpiceInt centerID = 0;
    QString targetName;
    QString fkFile;
    QString frameName;
    QString lskFile;
    QString inputDataFileName;
    QString outputSPKFileName;
};

// Values of one msopck setup file (a type-3 CK from UTC-tagged quaternions).
struct CkSetup
{
    QString lskFile;
    QString sclkFile;
    QString fkFile;
    SpiceInt instrumentID = 0;
    QString frameName;
};

// The lines of the setup files give each string value as the toolkit's
// text-kernel reader gives it back: long values in pieces continued with '+'
// (of at most 79 bytes each, cut between characters), a value ending with a
// blank or a '+' with one more '+' after it.

// The 20 lines of the mkspk setup file, in file order.
QStringList spkSetupLines(const SpkSetup& setup);
// The 12 lines of the msopck setup file, in file order.
QStringList ckSetupLines(const CkSetup& setup);
// Lines as a setup file holds them: each ended by a line feed, then one empty line.
QString setupText(const QStringList& lines);

// Writes a setup text as writeTextFile does, refusing one that assigns an
// empty string or a string holding a line break, a tab or another control
// character, which the toolkit's text-kernel reader would not give back as
// written (the error then names the keys and values). A setup file is written
// only as a file of its own: a link in its place is refused and kept, with
// its target, and the error says so.
bool writeSetupFile(const QString& path, const QString& text, QString* error);

// What stands at a path a window is about to write: nothing, a file of its
// own, a symbolic link (to a file or not), or anything else (a folder...).
enum class Occupant { None, PlainFile, Link, Other };
Occupant occupantOf(const QString& path);

// The identity of a file as a window wrote it, so that a later Create may
// replace that same file, unchanged since, without asking: any other file
// in its place (replaced, edited, a link put there) is someone else's.
struct FileStamp
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp& other) const;
};
FileStamp stampOf(const QString& path);

// The data files a window wrote, by absolute path, as it left them: one still
// as written is the window's own to write again.
class WrittenDataFiles
{
public:
    // Writes the data file text of `lines` as writeTextFile does, and keeps
    // the stamp of what it wrote.
    bool write(const QString& path, const QStringList& lines, QString* error);
    // Whether the file at `path` is one written here, unchanged since.
    bool holds(const QString& path) const;

private:
    QHash<QString, FileStamp> m_stamps;
};

// Why Create does not write the data file `dataFile` that something else
// occupies without the user's word (`agreed` false), or at all (a folder, say);
// empty when it may. Names the file, says it is kept and, for a link, where
// it points.
QString dataFileRefusal(const QString& dataFile, bool agreed);
// The question put to the user before an occupied data file is replaced.
QString replaceDataFileQuestion(const QString& dataFile);
// Whether Create must ask before it writes `dataFile` for `kernelPath`: a
// file or a link is there that the window did not write (`wroteIt` false),
// and nothing else stops the run first (a clash of the files' names).
bool dataFileNeedsAgreement(const QString& kernelPath, const QString& dataFile, const QString& setupFile,
                            bool wroteIt);

// Writes text to a file in the locale's codec, replacing the file only once
// the new text is wholly written: on failure the old file stays as it was,
// and `error` names the file and the cause.
bool writeTextFile(const QString& path, const QString& text, QString* error = nullptr);

// "./" + the kernel's file name with its suffix "bsp" (or "bc") replaced by
// "txt"; a name without that suffix gets ".txt" added, so the data file never
// takes the kernel's own name.
QString spkDataFileName(const QString& kernelPath);
QString ckDataFileName(const QString& kernelPath);

// Whether a text kernel assigns the frame's id ("FRAME_<NAME> = ...") in one
// of its data blocks.
bool definesFrame(const QString& kernelPath, const QString& frameName);
// The frames kernel a setup file names for a frame: of the frames kernels
// received, in order, the last that defines the frame; when none does, the
// last one (empty when there is none). A data set brings several frames
// kernels, and the utilities read only the one named.
QString frameKernelFor(const QStringList& frameKernels, const QString& frameName);

// The kernel type the toolkit reads from a file ("SPK", "LSK", "FK", ...);
// "missing" for a path that is no file, "unknown" when the toolkit cannot
// examine it.
QString kernelFileType(const QString& path);

// Why a kernel path cannot be made with that data and setup file (a kernel
// of that name exists already, which the programs never replace, or one of
// the three would overwrite another); empty when it can.
QString fileClash(const QString& kernelPath, const QString& dataFile, const QString& setupFile);

// A value as the kernel tools write numbers: at most six significant digits.
QString number6(double value);

// One line of a data-entry editor: ISOC epoch (whole seconds) and three values.
// Needs a leapseconds kernel loaded.
QString editorLine(SpiceDouble et, double a, double b, double c);

// Merges `newLine` for epoch `et` into an editor text: one line per epoch,
// sorted by epoch, blank lines dropped, a line of the same epoch replaced
// (among lines of equal epoch the later one counts). Every line, the new one
// included, is keyed by the time its text shows (whole seconds). Lines whose
// first field is no readable time are kept, in their order, after the sorted
// lines.
QStringList mergeEpochLine(const QString& editorText, SpiceDouble et, const QString& newLine);

// The quaternion (scalar first, the toolkit's convention) of the C-matrix,
// the rotation from the reference frame to the instrument frame, of a roll,
// pitch, yaw attitude in degrees as the main window shows it.
void attitudeQuaternion(double roll, double pitch, double yaw, SpiceDouble q[4]);

// The quaternion of the rotation built from three angles in degrees about
// z (angle3), y (angle2) and x (angle1), taken as they are.
void eulerQuaternion(double angle3, double angle2, double angle1, SpiceDouble q[4]);

// One editor line read as data: its epoch text, that epoch, three values.
struct EditorFields
{
    QString epochText;
    SpiceDouble et = 0.0;
    double values[3] = {0.0, 0.0, 0.0};
};

// Reads a line of four fields separated by white space: a time and three
// finite numbers, read as mkspk and msopck read them (a leapseconds kernel
// loaded). False for anything else.
bool readEditorLine(const QString& line, EditorFields* fields);

// The epoch of an SPK data line: "2010 Jan 01 00:00:00", with the fraction
// of a second after a point when there is one ("00:00:00.25"), to the
// microsecond.
QString spkEpochText(SpiceDouble et);

// Data-file lines built from an editor text, as mkspk and msopck read them.
// Blank lines are skipped; a line that is not an epoch and three finite
// numbers as those programs read them is left out and named in `refused`
// ("line N: text", N counted from 1), and so is a line (with the reason in
// brackets after it) whose time the program would read otherwise, or which
// does not come later than the line before it as written (to the
// microsecond, for SPK). An SPK line whose state mkspk's interpolation would
// overflow on is refused as mkspk refuses it.
QStringList spkDataLines(const QString& editorText, QStringList* refused = nullptr);
QStringList ckDataLines(const QString& editorText, QStringList* refused = nullptr);
// Lines of the epoch and the quaternion of eulerQuaternion() of the values.
QStringList eulerQuaternionLines(const QString& editorText, QStringList* refused = nullptr);
// What a window tells the user about refused lines.
QString refusedLinesMessage(const QStringList& refused);

// The data file text: every line ended by a line feed.
QString dataText(const QStringList& lines);

// A utility run: the program and its arguments, passed as they are (never
// through a shell, so blanks in paths stay inside their argument).
struct UtilityCommand
{
    QString program;
    QStringList arguments;
    QString display() const;
};

// Where a utility is looked for when no setting names it: the standard
// folder's program when it is there, else ours beside the application.
QString defaultUtilityPath(const QString& standardFolder, const QString& name);

// Paths of the utilities: the settings keys "kerneltools/mkspk" and
// "kerneltools/msopck" of the QUILLNOVA2 settings, defaulting to
// defaultUtilityPath("/usr/local/bin", name).
QString mkspkProgram();
QString msopckProgram();

UtilityCommand mkspkCommand(const QString& setupFile, const QString& dataFile);
UtilityCommand msopckCommand(const QString& setupFile, const QString& dataFile, const QString& kernelPath);

} // namespace kernelfiles

#endif
