#ifndef TEXTKERNELS_H
#define TEXTKERNELS_H

// Text kernels that bring other files, as SPICE users write them: a
// meta-kernel, or any text kernel, whose KERNELS_TO_LOAD names files of one
// folder through PATH_VALUES and PATH_SYMBOLS.

#include <QFile>
#include <QString>
#include <QStringList>

namespace textkernels {

// A value as the toolkit's strings want it: apostrophes doubled, and cut into
// pieces continued with "+", since one string holds at most 80 characters
// (a temporary folder's path can be longer).
inline QByteArray quoted(const QString& text)
{
    const QByteArray bytes = QFile::encodeName(text);
    QByteArray out;
    for (int at = 0; at < bytes.size(); at += 30) {
        QByteArray piece = bytes.mid(at, 30);
        piece.replace('\'', "''");
        const bool last = at + 30 >= bytes.size();
        out += "'" + piece + (last ? "'" : "+'\n      ");
    }
    return out.isEmpty() ? QByteArray("''") : out;
}

// Writes `header` (the ID word line, "KPL/MK" for a meta-kernel), then a data
// section with `lines` and a KERNELS_TO_LOAD naming `names` in `folder` as
// "$K/<name>". Empty when the file cannot be written.
inline QString write(const QString& path, const char* header, const QString& folder, const QStringList& names,
                     const QByteArray& lines = QByteArray())
{
    QByteArray text = QByteArray(header) + "\n\\begindata\n" + lines;
    text += "PATH_VALUES = ( " + quoted(folder) + " )\nPATH_SYMBOLS = ( 'K' )\nKERNELS_TO_LOAD = (\n";
    for (const QString& name : names)
        text += "   " + quoted(QStringLiteral("$K/") + name) + "\n";
    text += ")\n\\begintext\n";
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.flush())
        return QString();
    out.close();
    return out.error() == QFileDevice::NoError ? path : QString();
}

} // namespace textkernels

#endif
