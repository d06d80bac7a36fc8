#ifndef DAFRECORDS_H
#define DAFRECORDS_H

// The data words of an SPK, CK or binary PCK segment, read in bulk and
// checked against what the segment's type says they are: every value
// finite and within reach of anything real, each type's stored invariants
// (record midpoints and radii, epochs in order, directories, unit
// quaternions) holding, and record sizes the toolkit's readers can hold.
// The toolkit then evaluates the segment only at a bounded set of epochs:
// the words themselves have been seen whole, so that the cost stays
// linear in the file's size and memory stays bounded whatever it is.

#include "spicetoolkit.h"

#include <string>
#include <vector>

namespace kernelprobe {

enum class DafKind { Spk, Ck, Pck };

// A segment's summary as read from its summary record.
struct DafSegment
{
    int number = 0; // from 1, in the forward order
    SpiceDouble summary[5] = {};
    SpiceDouble dc[2] = {};
    SpiceInt ic[6] = {};

    SpiceInt type(DafKind kind) const { return kind == DafKind::Spk ? ic[3] : ic[2]; }
    SpiceInt begin(DafKind kind) const { return kind == DafKind::Pck ? ic[3] : ic[4]; }
    SpiceInt end(DafKind kind) const { return kind == DafKind::Pck ? ic[4] : ic[5]; }
};

// What any evaluation may give: farther than this (km) no body an
// ephemeris is made for lies (about a hundred light years), and no
// orientation angle grows beyond it (radians); a Chebyshev record whose
// coefficients sum beyond it is refused, which also keeps every square the
// toolkit forms of a position or an angle far from overflow.
constexpr double farthestReach = 1e15;
// No body moves faster than light (km/s); stellar aberration, which the
// illumination read applies, has no meaning beyond it.
constexpr double lightSpeed = 299792.458;
// Far faster than any spacecraft, instrument or body turns (rad/s).
constexpr double fastestTurn = 1e3;
// The largest type 2 binary PCK record (words) the toolkit's frame
// transformations hold: a larger one overruns a fixed buffer and crashes
// the process that reads it. Found by evaluating records of growing size: a
// record of 134 words (degree 43) reads, 137 (degree 44, which the
// toolkit's own PCK writer makes) crashes.
constexpr long long pckChebyshevRoom = 134;
// Quaternions are unit length to far better than this in any real CK.
constexpr double quaternionTolerance = 1e-3;

// A number as the refusals write it, to its last digit.
std::string numberText(double value);

// Why a position and velocity (km, km/s), or an angular velocity (rad/s),
// is not one that anything real can have; empty when it can.
std::string stateProblem(const double* state);
std::string rateProblem(const double* av);

// "segment N (SPK type T)".
std::string segmentName(const DafSegment& s, DafKind kind);

// Checks the segment's data words; empty when sound, else why not. Fills
// `epochs` (ET, or ticks for a CK) with the epochs at which the toolkit's
// own evaluation is to be made: the segment's ends and middle, and one
// epoch in each block of a hundred records (fewer blocks, evenly spread,
// for very long segments).
std::string checkSegmentWords(SpiceInt handle, DafKind kind, const DafSegment& s, std::vector<double>* epochs);

} // namespace kernelprobe

#endif
