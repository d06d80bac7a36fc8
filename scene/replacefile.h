#ifndef REPLACEFILE_H
#define REPLACEFILE_H

#include <QByteArray>
#include <QString>

// Puts `bytes` in place of whatever `path` holds, through a hidden temporary
// in the same folder, flushed to the disk, closed and renamed over it once
// whole: a write, flush or close that fails (a full disk, a file-size limit,
// a network file system's late refusal) leaves an existing file as it was and
// no temporary behind, and `error` names the path and the cause in the
// system's words ("No space left on device"). A link at `path` is replaced by
// the file itself; its target is left as it is. Temporaries of the same file
// left by a killed process are removed.
bool replaceFile(const QString& path, const QByteArray& bytes, QString* error);

// Under a file-size limit (ulimit -f) a write past it raises SIGXFSZ, which
// ends a process unexplained and leaves its temporary behind. A process that
// saves through replaceFile ignores it from its start: the write then fails
// with EFBIG, which replaceFile names ("File too large ... size limit").
void ignoreFileSizeSignal();

#endif
