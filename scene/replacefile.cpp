#include "replacefile.h"

#include <QSaveFile>

namespace {

bool failWith(QString* error, const QString& path, const QString& why)
{
    if (error)
        *error = path + ": " + why;
    return false;
}

} // namespace

bool replaceFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // Unbuffered, so each write reaches the system and fails there: a
    // buffered write that stops part-way is reported without the system's
    // reason ("Unknown error").
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failWith(error, path, file.errorString());
    const char* next = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // A write cut short by a full disk says nothing; the next one, which
        // writes no byte, fails with the reason.
        const qint64 written = file.write(next, left);
        if (written <= 0) {
            const QString why = file.errorString();
            file.cancelWriting();
            return failWith(error, path, why);
        }
        next += written;
        left -= written;
    }
    if (!file.commit())
        return failWith(error, path, file.errorString());
    return true;
}
