#ifndef PROBESUPPORT_H
#define PROBESUPPORT_H

// What the reads of each kind of kernel share: the toolkit's failure as
// text, and cells with their storage.

#include "spicetoolkit.h"

#include <string>
#include <vector>

namespace kernelprobe {

// The toolkit's short message of the failure it holds.
std::string shortMessage();

// The failure so far, or empty; the toolkit's error state is cleared.
std::string takeFailure();

// A cell of the given type and room, with its storage.
template <typename T>
struct Cell
{
    Cell(int dtype, SpiceInt room) : storage(size_t(SPICE_CELL_CTRLSZ + room))
    {
        cell = SpiceCell{dtype,          0,         room, 0, SPICETRUE, SPICEFALSE, SPICEFALSE, storage.data(),
                         storage.data() + SPICE_CELL_CTRLSZ};
    }
    std::vector<T> storage;
    SpiceCell cell;
};

// The reads of a DAF file (SPK, CK, binary PCK) and of a DAS file (DSK) of
// the given type; empty when all succeeded, else why not.
std::string probeDaf(const char* file, const std::string& type);
std::string probeDsk(const char* file);

} // namespace kernelprobe

#endif
