/*
 * Saves the view's screen picture either through a Qt image writer or as a FITS image built in
 * memory with cfitsio, and finds the epoch a captured image was taken at. Both writers encode
 * fully into memory first and hand the bytes to replaceFile only once encoding has succeeded.
 * capturedImageEpoch takes the epoch from a FITS file's UTC_0 or from the clock field of the file
 * name, converts it with the SPICE toolkit and, on failure, reports the reason in `why` instead of
 * an epoch.
 */
#include "imagefiles.h"

#include "fitsfile.h"
#include "replacefile.h"
#include "spiceerrorprobe.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QStringList>
#include <QTransform>

#include <cstdlib>

QVector<quint32> screenFitsPixels(const QImage& picture)
{
    const int n = screenImageSide;
    if (picture.width() != n || picture.height() != n)
        return {};
    const QImage turned =
        picture.transformed(QTransform().rotate(180), Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
    if (turned.width() != n || turned.height() != n)
        return {};
    QVector<quint32> words(n * n);
    for (int y = 0; y < n; ++y) {
        // The turned pixel at x on line n - 1 - y lands at word (n - 1 - x) * n + y; with n =
        // 1024, the pixel at x = 0 of the bottom line goes to word 1047552, the start of the last
        // data row.
        const QRgb* row = reinterpret_cast<const QRgb*>(turned.constScanLine(n - 1 - y));
        for (int x = 0; x < n; ++x)
            words[(n - 1 - x) * n + y] = quint32(row[x]);
    }
    return words;
}

namespace {

// Returns false, so a caller can return its result directly; a null `error` simply drops the
// reason.
bool failWith(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool writeScreenFits(const QString& path, const QImage& picture, double clockTicks, QString* error)
{
    QVector<quint32> words = screenFitsPixels(picture);
    if (words.isEmpty())
        return failWith(error, QString("the picture is %1 x %2 pixels, not %3 x %3")
                                   .arg(picture.width())
                                   .arg(picture.height())
                                   .arg(screenImageSide));

    // The file is made in memory first (the header's block and the padded
    // data, some 4 MB) and only written out once cfitsio has accepted all of it.
    size_t room = size_t(2880) * 1500;
    // This is 1500 FITS blocks of 2880 bytes: the 1,048,576 four-byte pixels fill 1457 blocks
    // after padding and the header takes at least one more, so cfitsio normally needs no realloc.
    void* memory = std::malloc(room);
    if (!memory)
        return failWith(error, path + ": no memory for the image");
    fitsfile* file = nullptr;
    int status = 0;
    // cfitsio may move the buffer with std::realloc, so `memory` and `room` are passed by address
    // and the free below uses the final pointer; once a call fails, the later calls leave that
    // first status in place.
    fits_create_memfile(&file, &memory, &room, 0, std::realloc, &status);
    long axes[2] = {screenImageSide, screenImageSide};
    fits_create_img(file, ULONG_IMG, 2, axes, &status);
    int side = screenImageSide;
    fits_write_key(file, TINT, "ax1", &side, "pixel", &status);
    fits_write_key(file, TINT, "ax2", &side, "pixel", &status);
    // Seventeen digits: the ticks read back as the same double.
    fits_write_key_dbl(file, "TI_0", clockTicks, -17, "Spacecraft Clock", &status);
    fits_write_img(file, TUINT, 1, LONGLONG(words.size()), words.data(), &status);
    // The end of the (padded) data is the file's length.
    LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
    fits_get_hduaddrll(file, &headStart, &dataStart, &dataEnd, &status);
    if (file) {
        int closing = 0;
        // The file is closed even after a failure; the close status counts only when nothing
        // failed before, so the first error is the one kept.
        fits_close_file(file, &closing);
        if (status == 0)
            status = closing;
    }
    QString why;
    // Requiring dataEnd to lie within `room` keeps the raw view below inside the buffer;
    // fromRawData does not copy, so the memory is freed only after replaceFile has written it.
    const bool made = FitsFile::check(status, &why) && dataEnd > 0 && size_t(dataEnd) <= room;
    const bool written =
        made && replaceFile(path, QByteArray::fromRawData(static_cast<const char*>(memory), int(dataEnd)), error);
    std::free(memory);
    if (!made)
        return failWith(error, path + ": " + (why.isEmpty() ? QString("the FITS image cannot be made") : why));
    return written;
}

QString screenImageFilter()
{
    return "Image File(*.jpg *.jpeg *.png *.bmp *.tiff *.fits *.fit *.fts)";
}

bool writeScreenPicture(const QString& path, const QImage& picture, QString* error)
{
    const QString suffix = QFileInfo(path).suffix();
    // The suffix is lower-cased, so "shot.PNG" picks the same writer as "shot.png".
    const QByteArray format = suffix.toLower().toLatin1();
    // Known before anything is opened, so that a file of that name stays.
    if (format.isEmpty())
        return failWith(error, path + ": the name has no suffix to choose the image format by");
    if (!QImageWriter::supportedImageFormats().contains(format))
        return failWith(error, QString("%1: no image format is written under the suffix \"%2\"").arg(path, suffix));
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, format);
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB32)))
        return failWith(error, path + ": " + writer.errorString());
    return replaceFile(path, encoded.data(), error);
}

QString clockFieldOfFileName(const QString& path)
{
    // fileName drops the folders before splitting; for example, "img_12345_b.png" gives "12345"
    // and "img_12345.png" gives "12345.png".
    const QStringList fields = QFileInfo(path).fileName().split('_');
    return fields.size() >= 2 ? fields.at(1) : QString();
}

CapturedImageEpoch capturedImageEpoch(const QString& path, const QString& scIdText)
{
    CapturedImageEpoch result;
    // One probe spans both branches; each toolkit call is checked right after it returns.
    SpiceErrorProbe probe;
    SpiceDouble et = 0;
    if (isFitsPath(path)) {
        QString utc, why;
        if (!readFitsUtc0(path, &utc, &why)) {
            result.fitsUnreadable = true;
            result.why = QString("%1: %2").arg(path, why);
            return result;
        }
        utc2et_c(utc.toLatin1().constData(), &et);
        if (probe.failed()) {
            result.why = QString("%1: \"UTC_0\" = \"%2\" is no epoch the toolkit can read (%3)")
                             .arg(path, utc, QString::fromLatin1(SpiceErrorProbe::shortMessage()));
            return result;
        }
    } else {
        const QString field = clockFieldOfFileName(path);
        if (field.isEmpty()) {
            result.why = QString("%1: the file name has no spacecraft-clock field after a \"_\"").arg(path);
            return result;
        }
        bool isId = false;
        const SpiceInt scId = scIdText.toInt(&isId);
        if (!isId) {
            result.why = QString("%1: no spacecraft is known to read the clock field \"%2\" with").arg(path, field);
            return result;
        }
        scs2e_c(scId, field.toLatin1().constData(), &et);
        // An epoch of exactly 0 is refused as well, and reported as such.
        if (probe.failed() || et == 0.0) {
            const QString reason =
                probe.failed() ? QString::fromLatin1(SpiceErrorProbe::shortMessage()) : QString("epoch 0");
            result.why =
                QString("%1: \"%2\" is no clock reading of spacecraft %3 (%4)").arg(path, field, scIdText, reason);
            return result;
        }
    }
    result.found = true;
    result.et = et;
    return result;
}
