#ifndef REPLACEFILE_H
#define REPLACEFILE_H

#include <QByteArray>
#include <QString>

// Puts `bytes` in place of whatever `path` holds, through a temporary file in
// the same folder renamed over it once whole: a write that fails at any byte
// (a full disk, a file-size limit) or a failed close leaves an existing file
// as it was and no temporary behind, and `error` names the path and the cause
// in the system's words ("No space left on device").
bool replaceFile(const QString& path, const QByteArray& bytes, QString* error);

#endif
