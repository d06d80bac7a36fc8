#ifndef KERNELPOOL_H
#define KERNELPOOL_H

// What the toolkit holds loaded, as tests that load and refuse kernels ask it.

#include "spicetoolkit.h"

#include <QFile>
#include <QString>

namespace kernelpool {

// Kernels of every kind loaded, text kernels and the files they brought each
// counted.
inline SpiceInt count()
{
    SpiceInt n = 0;
    ktotal_c("ALL", &n);
    return n;
}

inline bool holds(const QString& path)
{
    char type[32] = {};
    char source[512] = {};
    SpiceInt handle = 0;
    SpiceBoolean found = SPICEFALSE;
    kinfo_c(QFile::encodeName(path).constData(), sizeof type, sizeof source, type, source, &handle, &found);
    return found != SPICEFALSE;
}

} // namespace kernelpool

#endif
