/*
 * Opens a DSK's first segment one toolkit call at a time, and the returned DskSegment records how
 * far it got, so the caller knows whether dascls_c is owed.
 */
#include "kernelreads.h"

namespace kernelreads {

DskSegment openDsk(const char* path)
{
    DskSegment dsk;
    dasopr_c(path, &dsk.handle);
    if (failed_c())
        return dsk;
    dsk.opened = true;
    SpiceBoolean found = SPICEFALSE;
    dlabfs_c(dsk.handle, &dsk.descriptor, &found);
    if (failed_c() || !found)
        return dsk;
    dsk.found = true;
    dskz02_c(dsk.handle, &dsk.descriptor, &dsk.vertexCount, &dsk.plateCount);
    dsk.sized = !failed_c();
    return dsk;
}

} // namespace kernelreads
