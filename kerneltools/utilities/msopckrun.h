#ifndef MSOPCKRUN_H
#define MSOPCKRUN_H

// The project's msopck: a type-3 CK segment from UTC-tagged SPICE quaternions,
// described by a setup file whose keys keep the meaning NAIF's msopck gives them.
//
//   msopck SETUP INPUT OUTPUT

#include <ostream>
#include <string>
#include <vector>

namespace kernelutilities {

// Runs the program with its arguments (without the program name); the report
// or the failure goes to `out`. Returns the exit code.
int runMsopck(const std::vector<std::string>& arguments, std::ostream& out);

} // namespace kernelutilities

#endif
