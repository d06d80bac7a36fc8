#ifndef MKSPKRUN_H
#define MKSPKRUN_H

// The project's mkspk: a type-9 SPK segment from a file of states, described
// by a setup file whose keys keep the meaning NAIF's mkspk gives them.
//
//   mkspk -setup SETUP [INPUT]
//   mkspk -setup SETUP [-input INPUT] [-output OUTPUT]
//
// INPUT and OUTPUT default to the setup's INPUT_DATA_FILE and OUTPUT_SPK_FILE.

#include <ostream>
#include <string>
#include <vector>

namespace kernelutilities {

// Runs the program with its arguments (without the program name); the report
// or the failure goes to `out`. Returns the exit code.
int runMkspk(const std::vector<std::string>& arguments, std::ostream& out);

} // namespace kernelutilities

#endif
