#ifndef FILETEMPORARIES_H
#define FILETEMPORARIES_H

#include <cstddef>
#include <string>

namespace filetemporaries {

// The temporary of a file is "." + name + ".part" + the process id in seven
// digits (Linux's largest process id has seven), so a later write of the same
// file knows a leftover of a run that was killed for what it is.
constexpr std::size_t pidDigits = 7;
constexpr std::size_t extraBytes = 1 + 5 + pidDigits;

// This process's temporary for `name` in `folder` (empty, or ending in '/').
std::string temporaryPath(const std::string& folder, const std::string& name);

// Removes the temporaries of the same file that earlier runs left when a
// signal no program can catch (SIGKILL) or one that stops it at once
// (SIGQUIT) ended them: a regular file of this user, of that exact name
// pattern, whose process is gone. Anyone else's file is left alone, and so is
// the temporary of a run still going.
void removeStaleTemporaries(const std::string& folder, const std::string& name);

// The temporary a write of `name` in `folder` is to go through, cleared
// first: the stale temporaries above removed, and a leftover of this same
// path (a killed run whose process id this one has again) too.
std::string clearedTemporaryPath(const std::string& folder, const std::string& name);

} // namespace filetemporaries

#endif
