#ifndef KERNELPROBE_H
#define KERNELPROBE_H

// The reads the application makes of a kernel, made once in a process of
// their own. A damaged SPK, CK or DSK can stop the toolkit outright (an array
// subscript out of range aborts the process whatever the error action) or
// send it round a loop for ever; the `kernelcheck` program runs these reads
// so that only it dies, and the application learns which file it died on.
//
// Toolkit only: no Qt, so the program stays small and starts fast.

#include <functional>
#include <string>

namespace kernelprobe {

// Sets the toolkit's error action to "RETURN" with no output: a failure
// becomes a message instead of a printed report.
void quietToolkit();

// Reads the file as the application will, once its first bytes show a kind
// the application uses (anything else, an EK included, is refused before
// the toolkit opens it, as is a name longer than the toolkit takes, and a
// folder, FIFO or device, which is never opened). A DAF: its summary chain both
// ways, every segment's descriptor, and for an SPK, CK or binary PCK every
// segment's data words read in bulk and checked (dafrecords.h), each
// segment evaluated at a bounded set of epochs with what comes out checked,
// and the file's objects. A DSK (and every
// .bds, which must say it is one): the first segment, its labels, index
// sizes, plates, every vertex inside the segment's bounds, normals and rays
// cast onto it. A text kernel:
// its words, then every file it names to load, each read the same way; a
// failure there reads "<file>, named by <text kernel>: <why>", with one
// "named by" for each text kernel on the way. Returns an empty text when
// every read succeeded, else what failed. Whatever it opened is closed and
// the kernel pool is left empty.
//
// namedFile, when given, is told of each file a text kernel names before
// that file is read: the file and the words that name it in a failure
// ("<file>, named by <text kernel>"), so that a reader that stops the
// toolkit there can still be told apart.
using NamedFileHook = std::function<void(const std::string& file, const std::string& where)>;
std::string probeKernel(const std::string& path, const NamedFileHook& namedFile = NamedFileHook());

// The leapseconds kernel loaded before the evaluations of each SPK read
// from now on (a type 10 segment cannot be evaluated without one); none
// when empty. It is loaded only while an SPK is read. A leapseconds kernel
// a text kernel names serves the files it names after it.
void useLeapseconds(const std::string& path);
std::string leapseconds();

// The line protocol between the program and the application: the program
// reads paths from standard input, one a line written as the hexadecimal
// digits of its bytes (so any byte of a file name passes), and for the file
// on line i (from 0) writes "begin i" before it reads it and then "ok i" or
// "fail i <reason>", each line flushed at once; while it reads the files
// a text kernel names, it writes "within i <file> <where>" before each,
// both in hexadecimal digits as above.
std::string hexDecode(const std::string& digits, bool* ok);

} // namespace kernelprobe

#endif
