#ifndef FITSFILE_H
#define FITSFILE_H

// FITS files of the image roads (captured images read, screen images
// written, image times for the database), kept to plain cfitsio calls so that
// a reader can look at a header before any data is read, and so that a file
// is closed on every path out. Header-only: the captured-image reader's tests
// compile without a library of ours.

#include <fitsio.h>

#include <QFile>
#include <QFileInfo>
#include <QString>

// True for the suffixes read and written as FITS ("fit", "fits", "fts", any case).
inline bool isFitsPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "fit" || suffix == "fits" || suffix == "fts";
}

// Why the file is not plain FITS, or empty when it is. cfitsio recognises
// gzip, zip and compress files whatever their name and expands them in
// memory before it reads a header, so a small compressed file can cost
// gigabytes: only a file whose first card is "SIMPLE  =" reaches it.
inline QString plainFitsFault(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the file cannot be opened (%1)").arg(file.errorString());
    const QByteArray card = file.read(80);
    if (card.size() < 80)
        return QStringLiteral("the file is shorter than one FITS header card");
    if (!card.startsWith("SIMPLE  ="))
        return QStringLiteral("the file is not plain FITS: it does not begin with the \"SIMPLE  =\" card "
                              "(compressed or other content is not read)");
    return QString();
}

// One open FITS file, closed when the object goes. Paths come from file
// dialogs, so they are taken as plain disk paths: cfitsio's extended file
// name syntax ("[...]" filters, "!" clobbering, "mem://") never applies.
class FitsFile
{
public:
    FitsFile() = default;
    ~FitsFile() { close(); }
    FitsFile(const FitsFile&) = delete;
    FitsFile& operator=(const FitsFile&) = delete;

    // Refuses a file that is not plain FITS before cfitsio sees it.
    bool openForReading(const QString& path, QString* error)
    {
        const QString fault = plainFitsFault(path);
        if (!fault.isEmpty()) {
            if (error)
                *error = fault;
            return false;
        }
        int status = 0;
        fits_open_diskfile(&file, QFile::encodeName(path).constData(), READONLY, &status);
        return check(status, error);
    }

    // Creates a new file; the file must not exist.
    bool create(const QString& path, QString* error)
    {
        int status = 0;
        fits_create_diskfile(&file, QFile::encodeName(path).constData(), &status);
        return check(status, error);
    }

    fitsfile* get() const { return file; }

    // Closes the file, reporting a failure to write what was pending.
    bool close(QString* error = nullptr)
    {
        if (!file)
            return true;
        int status = 0;
        fits_close_file(file, &status);
        file = nullptr;
        return check(status, error);
    }

    // Closes and removes a file that was being written.
    void discard()
    {
        if (!file)
            return;
        int status = 0;
        fits_delete_file(file, &status);
        file = nullptr;
        fits_clear_errmsg();
    }

    // cfitsio's words for a status; the library's message stack is cleared so
    // that one failure does not linger into the next file's report.
    static QString statusText(int status)
    {
        char text[FLEN_STATUS] = {};
        fits_get_errstatus(status, text);
        fits_clear_errmsg();
        return QString::fromLatin1(text);
    }

    // True for status 0; otherwise the status's words go to `error`.
    static bool check(int status, QString* error)
    {
        if (status == 0)
            return true;
        const QString text = statusText(status);
        if (error)
            *error = text;
        return false;
    }

private:
    fitsfile* file = nullptr;
};

// The "UTC_0" text of a FITS file's primary header, read without its data.
inline bool readFitsUtc0(const QString& path, QString* utc, QString* error)
{
    FitsFile file;
    if (!file.openForReading(path, error))
        return false;
    char text[FLEN_VALUE] = {};
    int status = 0;
    fits_read_key(file.get(), TSTRING, "UTC_0", text, nullptr, &status);
    if (status == KEY_NO_EXIST) {
        FitsFile::statusText(status);
        if (error)
            *error = "the primary header has no \"UTC_0\"";
        return false;
    }
    if (!FitsFile::check(status, error))
        return false;
    if (utc)
        *utc = QString::fromLatin1(text).trimmed();
    return true;
}

#endif
