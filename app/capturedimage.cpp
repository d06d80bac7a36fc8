#include "capturedimage.h"

#include <QFileInfo>

#include <CCfits/CCfits>

#include <valarray>

bool isFitsPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "fit" || suffix == "fits" || suffix == "fts";
}

bool readCapturedFits(const QString& path, CapturedFitsPicture& picture, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    long naxis1 = 0;
    long naxis2 = 0;
    std::valarray<unsigned int> data;
    try {
        CCfits::FITS file(path.toStdString(), CCfits::Read, true);
        CCfits::PHDU& primary = file.pHDU();
        if (primary.axes() != 2)
            return fail(QString("the primary image has %1 axes, not 2").arg(primary.axes()));
        naxis1 = primary.axis(0);
        naxis2 = primary.axis(1);
        if (naxis1 < 1 || naxis2 < 1 || naxis1 > CapturedFitsPicture::stride || naxis2 > CapturedFitsPicture::stride)
            return fail(QString("the image is %1 x %2 pixels; at most %3 x %3 can be shown")
                            .arg(naxis1)
                            .arg(naxis2)
                            .arg(CapturedFitsPicture::stride));
        primary.read(data);
    } catch (const CCfits::FitsException& e) {
        return fail(QString::fromStdString(e.message()));
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    if (data.size() != static_cast<size_t>(naxis1 * naxis2))
        return fail("the image data are incomplete");

    // Buffer row r, column c holds the FITS pixel x = W-1-r, y = H-1-c (W =
    // NAXIS1, H = NAXIS2); for a square image this is the FITS value at
    // (W-1-i)*W + j stored at (W-1-j)*stride + i.
    const int w = int(naxis1);
    const int h = int(naxis2);
    QVector<quint32> pixels(CapturedFitsPicture::stride * CapturedFitsPicture::stride, 0u);
    for (int r = 0; r < w; ++r)
        for (int c = 0; c < h; ++c)
            pixels[r * CapturedFitsPicture::stride + c] = data[size_t(h - 1 - c) * size_t(w) + size_t(w - 1 - r)];
    picture.pixels = std::move(pixels);
    picture.naxis1 = w;
    picture.naxis2 = h;
    picture.columns = h;
    picture.rows = w;
    return true;
}
