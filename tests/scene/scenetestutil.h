#ifndef SCENETESTUTIL_H
#define SCENETESTUTIL_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Writes a fixture file into the temporary directory and returns its path.
inline QString writeFixture(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

inline QString sharedData(const char* relative)
{
    return QString::fromUtf8(QUILL_SHARED_DATA) + QLatin1Char('/') + QString::fromUtf8(relative);
}

#endif
