#ifndef DAMAGEDKERNELS_H
#define DAMAGEDKERNELS_H

// Kernels damaged the way a cut download or a bad disk damages them: copies
// of the shared Hayabusa kernels with one header or summary field changed,
// each with what the real toolkit does when it reads the copy (found by
// running it). Beside them, the shared fixtures of the same kind.

#include "hayabusadata.h"

#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstring>

namespace damagedkernels {

inline QString shared(const char* relative) { return QString::fromStdString(hayabusa::dataPath(relative)); }
inline QString fixture(const char* name) { return QStringLiteral(QUILL_SHARED_DATA "/../fixtures/") + name; }

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Little-endian fields, as the shared kernels are written ("LTL-IEEE").
inline qint32 intAt(const QByteArray& bytes, int offset) { return qFromLittleEndian<qint32>(bytes.constData() + offset); }
inline void putInt(QByteArray& bytes, int offset, qint32 value) { qToLittleEndian(value, bytes.data() + offset); }
inline void putDouble(QByteArray& bytes, int offset, double value)
{
    quint64 raw = 0;
    std::memcpy(&raw, &value, sizeof raw);
    qToLittleEndian(raw, bytes.data() + offset);
}

// Byte offsets in a DAF file record: ND, NI, then after the internal name
// the first summary record's number; in a summary record the doubles NEXT,
// PREV and the number of summaries. In a DAS file record: the reserved and
// comment record counts.
constexpr int dafNd = 8;
constexpr int dafNi = 12;
constexpr int dafForward = 76;
inline int firstSummaryRecord(const QByteArray& daf) { return (intAt(daf, dafForward) - 1) * 1024; }
constexpr int dasReservedRecords = 68;
constexpr int dasCommentRecords = 76;

// Where the DAS address of the given type (2 double, 3 integer) lies in
// the file, from its first directory record; -1 when not described there.
inline int dasOffset(const QByteArray& b, int type, int address)
{
    const int directory = 2 + intAt(b, 68) + intAt(b, 76);
    const int at = (directory - 1) * 1024;
    const int perRecord = type == 2 ? 128 : type == 3 ? 256 : 1024;
    const int wordBytes = type == 2 ? 8 : type == 3 ? 4 : 1;
    int clusterType = intAt(b, at + 32);
    int record = directory + 1;
    int before = 0; // addresses of the type in earlier clusters
    for (int c = 9; c < 256 && record <= b.size() / 1024; ++c) {
        const int records = intAt(b, at + 4 * c);
        if (records <= 0)
            break;
        if (clusterType == type) {
            if (address <= before + records * perRecord) {
                const int index = address - before - 1;
                return (record + index / perRecord - 1) * 1024 + (index % perRecord) * wordBytes;
            }
            before += records * perRecord;
        }
        record += records;
        clusterType = clusterType % 3 + 1;
    }
    return -1;
}

enum class Outcome { Accepted, ToolkitError, Stopped, TooSlow };

struct Damage
{
    const char* name;
    const char* source; // under the shared data folder
    void (*change)(QByteArray&);
    Outcome outcome;
    const char* reasonPart; // a piece of the reason given
};

inline const Damage damages[] = {
    // Tried on the toolkit: a CK claiming 1e8 summaries in its first summary
    // record reads past the record's buffer (SPICE(BADSUBSCRIPT), abort).
    {"ck-summary-count.bc", hayabusa::amicaCk0,
     [](QByteArray& b) { putDouble(b, firstSummaryRecord(b) + 16, 1e8); }, Outcome::ToolkitError,
     "summary record 3 claims 100000000 summaries; it holds at most 25"},
    {"ck-nd.bc", hayabusa::amicaCk0, [](QByteArray& b) { putInt(b, dafNd, 3); }, Outcome::ToolkitError,
     "(ND 3, NI 6) are not those of CK files"},
    // A summary record whose forward pointer names itself: the toolkit's
    // walk of the chain never ends.
    {"ck-next-self.bc", hayabusa::amicaCk0,
     [](QByteArray& b) { putDouble(b, firstSummaryRecord(b), intAt(b, dafForward)); }, Outcome::ToolkitError,
     "its summary chain, read forward, goes round in a loop"},
    {"ck-next-beyond.bc", hayabusa::amicaCk0, [](QByteArray& b) { putDouble(b, firstSummaryRecord(b), 1e6); },
     Outcome::ToolkitError, "summary record 3 names record 1000000 as the next summary record, outside the file"},
    {"spk-forward-beyond.bsp", hayabusa::amicaSpk1, [](QByteArray& b) { putInt(b, dafForward, 100000); },
     Outcome::ToolkitError, "its file record names record 100000 as the next summary record, outside the file"},
    {"spk-ni.bsp", hayabusa::amicaSpk1, [](QByteArray& b) { putInt(b, dafNi, 250); }, Outcome::ToolkitError,
     "(ND 2, NI 250) are not those of SPK files"},
    // DSK file records: a negative reserved-record count or three comment
    // records abort the open; three reserved records loop in it.
    {"dsk-reserved-negative.bds", hayabusa::phobosDsk, [](QByteArray& b) { putInt(b, dasReservedRecords, -1); },
     Outcome::Stopped, "the toolkit stopped reading it"},
    {"dsk-comments-3.bds", hayabusa::phobosDsk, [](QByteArray& b) { putInt(b, dasCommentRecords, 3); },
     Outcome::Stopped, "the toolkit stopped reading it"},
    {"dsk-reserved-3.bds", hayabusa::phobosDsk, [](QByteArray& b) { putInt(b, dasReservedRecords, 3); },
     Outcome::TooSlow, "reading it did not finish in 5 s"},
    {"dsk-comments-beyond.bds", hayabusa::phobosDsk, [](QByteArray& b) { putInt(b, dasCommentRecords, 1000000); },
     Outcome::ToolkitError, "SPICE("},
};

// Writes the damaged copy into `folder`; empty when it cannot be written.
inline QString write(const Damage& damage, const QString& folder)
{
    QByteArray bytes = readAll(shared(damage.source));
    if (bytes.size() < 1024)
        return QString();
    damage.change(bytes);
    QFile out(folder + QLatin1Char('/') + QLatin1String(damage.name));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return QString();
    return out.fileName();
}

// The damage of that name.
inline const Damage& named(const char* name)
{
    for (const Damage& damage : damages) {
        if (std::strcmp(damage.name, name) == 0)
            return damage;
    }
    return damages[0];
}

} // namespace damagedkernels

#endif
