#ifndef FAILINGSYNC_H
#define FAILINGSYNC_H

// The environment of a child process whose flushes to the disk (fsync,
// fdatasync) or closes fail with EIO for the files under one folder, as a
// network file system's late refusal of a write would, through the library
// tests/scene/failingsyncshim.c preloaded into it.

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>

namespace failingsync {

// `failing` is "fsync" or "close": the one call that fails.
inline QProcessEnvironment environment(const QString& shimLibrary, const QString& folder, const char* failing)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LD_PRELOAD splits at blanks, so the library goes by its name and its
    // folder, which may hold blanks, by the search path.
    const QFileInfo shim(shimLibrary);
    environment.insert("LD_PRELOAD", shim.fileName());
    environment.insert("LD_LIBRARY_PATH", shim.absolutePath());
    // The shim compares the paths the system gives its descriptors.
    environment.insert("QUILL_FAIL_SYNC_IN", QDir(folder).canonicalPath());
    environment.insert("QUILL_FAIL_ONLY", failing);
    return environment;
}

} // namespace failingsync

#endif
