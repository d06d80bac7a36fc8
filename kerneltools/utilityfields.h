#ifndef UTILITYFIELDS_H
#define UTILITYFIELDS_H

// How the project's mkspk and msopck read the fields of a data-file line,
// for the data-entry editors to read typed lines the same way: a line the
// programs would refuse, or read as another time or number, must be refused
// in the window, before any file is written. The numbers go through the
// programs' own reader; the times through the toolkit call they make.

#include <QString>
#include <QStringList>

#include <vector>

#include "spicetoolkit.h"

namespace utilityfields {

// The fields of a line as the programs split it: at runs of blanks and tabs.
QStringList split(const QString& line);

// A number as the programs read it: the whole field, finite, not so small
// that it loses precision, 'D' exponents allowed. The application's locale
// does not change the reading, as it does not for the programs.
bool readNumber(const QString& field, double* value);

// A time as the programs read it (str2et_c, which refuses 2005-09-31 and
// 24:00:00 where utc2et_c rolls them over). Needs a leapseconds kernel.
bool readTime(const QString& text, SpiceDouble* et);

// Why a record at `et` cannot follow the records at `earlier` in a kernel,
// in the programs' words; empty when it can.
QString orderProblem(const std::vector<double>& earlier, double et);

// Why msopck would refuse a record at `et` after records on the clock ticks
// `ticks` of the spacecraft `spacecraft`: a time the clock cannot give, or
// one on the tick of the record before. Appends the record's tick when it
// can follow. Empty too when the clock is not loaded here: msopck loads its
// own, so nothing can be told.
QString clockProblem(SpiceInt spacecraft, SpiceDouble et, std::vector<double>* ticks);

} // namespace utilityfields

#endif
