#ifndef KERNELREADS_H
#define KERNELREADS_H

// Reads of a kernel made alike by the application, when it opens a file,
// and by the kernelcheck program, which makes them first in a process of
// its own: whatever the check has survived is then what the application does.
//
// Toolkit only: no Qt, so the program stays small and starts fast.

#include "spicetoolkit.h"

namespace kernelreads {

// A DSK file opened for reading and its first DLA segment.
struct DskSegment
{
    SpiceInt handle = 0;
    SpiceDLADescr descriptor{};
    bool opened = false; // the file is open: close it with dascls_c
    bool found = false;  // it holds a segment
    bool sized = false;  // the segment's vertex and plate counts were read
    SpiceInt vertexCount = 0;
    SpiceInt plateCount = 0;
};

// Opens the DSK, finds its first segment and reads the segment's counts,
// stopping at the first call the toolkit fails (the failure is left for
// the caller to see). The file stays open whenever `opened` is set.
DskSegment openDsk(const char* path);

} // namespace kernelreads

#endif
