#ifndef OPENDESCRIPTORS_H
#define OPENDESCRIPTORS_H

#include <QDir>
#include <QFileInfo>
#include <QString>

// The number of this process's descriptors open on the file: what a read
// that failed part-way must not leave above zero.
inline int descriptorsOn(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
        n += QFileInfo(fds.filePath(fd)).symLinkTarget() == target ? 1 : 0;
    return n;
}

#endif
