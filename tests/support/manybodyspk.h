#ifndef MANYBODYSPK_H
#define MANYBODYSPK_H

// A valid SPK of many bodies, each in a segment of its own (type 9, two
// states): the file that shows whether reading an SPK costs once per file or
// once per body.

#include "spicetoolkit.h"

#include <QFile>
#include <QString>

namespace manybodyspk {

// Writes `bodies` bodies (2100000 onwards, about the Sun) to `path`; false
// when the toolkit failed, its error then cleared.
inline bool write(const QString& path, int bodies)
{
    const QByteArray file = QFile::encodeName(path);
    erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
    SpiceInt handle = 0;
    spkopn_c(file.constData(), "many bodies", 0, &handle);
    const SpiceDouble states[2][6] = {{1e8, 0, 0, 0, 30, 0}, {1e8, 3e4, 0, 0, 30, 0}};
    const SpiceDouble epochs[2] = {0, 1000};
    for (SpiceInt body = 0; body < bodies && !failed_c(); ++body)
        spkw09_c(handle, 2100000 + body, 10, "J2000", 0, 1000, "body", 1, 2, states, epochs);
    spkcls_c(handle);
    const bool written = !failed_c();
    reset_c();
    return written;
}

} // namespace manybodyspk

#endif
