#include "imagefiles.h"

#include "fitsfile.h"
#include "spiceerrorprobe.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QStringList>
#include <QTransform>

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
        const QRgb* row = reinterpret_cast<const QRgb*>(turned.constScanLine(n - 1 - y));
        for (int x = 0; x < n; ++x)
            words[(n - 1 - x) * n + y] = quint32(row[x]);
    }
    return words;
}

bool writeScreenFits(const QString& path, const QImage& picture, double clockTicks, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QVector<quint32> words = screenFitsPixels(picture);
    if (words.isEmpty())
        return fail(QString("the picture is %1 x %2 pixels, not %3 x %3")
                        .arg(picture.width())
                        .arg(picture.height())
                        .arg(screenImageSide));
    // The save dialog has already asked whether to replace the file.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return fail(QString("%1 exists and cannot be replaced").arg(path));

    FitsFile file;
    QString why;
    if (!file.create(path, &why))
        return fail(path + ": " + why);
    int status = 0;
    long axes[2] = {screenImageSide, screenImageSide};
    fits_create_img(file.get(), ULONG_IMG, 2, axes, &status);
    int side = screenImageSide;
    fits_write_key(file.get(), TINT, "ax1", &side, "pixel", &status);
    fits_write_key(file.get(), TINT, "ax2", &side, "pixel", &status);
    // Seventeen digits: the ticks read back as the same double.
    fits_write_key_dbl(file.get(), "TI_0", clockTicks, -17, "Spacecraft Clock", &status);
    fits_write_img(file.get(), TUINT, 1, LONGLONG(words.size()), words.data(), &status);
    if (!FitsFile::check(status, &why)) {
        file.discard();
        return fail(path + ": " + why);
    }
    if (!file.close(&why)) {
        QFile::remove(path);
        return fail(path + ": " + why);
    }
    return true;
}

bool writeScreenPicture(const QString& path, const QImage& picture, QString* error)
{
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    QImageWriter writer(path, format);
    if (writer.write(picture.convertToFormat(QImage::Format_RGB32)))
        return true;
    if (error)
        *error = path + ": " + writer.errorString();
    return false;
}

QString clockFieldOfFileName(const QString& path)
{
    const QStringList fields = QFileInfo(path).fileName().split('_');
    return fields.size() >= 2 ? fields.at(1) : QString();
}

CapturedImageEpoch capturedImageEpoch(const QString& path, const QString& scIdText)
{
    CapturedImageEpoch result;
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
