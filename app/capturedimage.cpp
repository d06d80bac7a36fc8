#include "capturedimage.h"

#include <vector>

quint32 capturedPixelWord(double value)
{
    if (!(value > 0.0))
        return 0u;
    if (value >= 4294967295.0)
        return 0xffffffffu;
    return quint32(value);
}

bool readCapturedFits(const QString& path, CapturedFitsPicture& picture, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    FitsFile file;
    QString why;
    if (!file.openForReading(path, &why))
        return fail(why);

    int status = 0;
    int bitpix = 0;
    int naxis = 0;
    long axes[2] = {0, 0};
    fits_get_img_param(file.get(), 2, &bitpix, &naxis, axes, &status);
    if (!FitsFile::check(status, &why))
        return fail(why);
    if (naxis != 2)
        return fail(QString("the primary image has %1 axes, not 2").arg(naxis));
    const long naxis1 = axes[0];
    const long naxis2 = axes[1];
    if (naxis1 < 1 || naxis2 < 1 || naxis1 > CapturedFitsPicture::stride || naxis2 > CapturedFitsPicture::stride)
        return fail(QString("the image is %1 x %2 pixels; at most %3 x %3 can be shown")
                        .arg(naxis1)
                        .arg(naxis2)
                        .arg(CapturedFitsPicture::stride));

    // Read as doubles, with BSCALE and BZERO applied, so that values outside
    // the unsigned range reach the one conversion rule instead of the
    // library's integer casts.
    std::vector<double> data(size_t(naxis1) * size_t(naxis2));
    double nullValue = 0.0;
    int anyNull = 0;
    fits_read_img(file.get(), TDOUBLE, 1, LONGLONG(data.size()), &nullValue, data.data(), &anyNull, &status);
    if (!FitsFile::check(status, &why))
        return fail(why);
    if (!file.close(&why))
        return fail(why);

    // Buffer row r, column c holds the FITS pixel x = W-1-r, y = H-1-c (W =
    // NAXIS1, H = NAXIS2); for a square image this is the FITS value at
    // (W-1-i)*W + j stored at (W-1-j)*stride + i.
    const int w = int(naxis1);
    const int h = int(naxis2);
    QVector<quint32> pixels(CapturedFitsPicture::stride * CapturedFitsPicture::stride, 0u);
    for (int r = 0; r < w; ++r)
        for (int c = 0; c < h; ++c)
            pixels[r * CapturedFitsPicture::stride + c] =
                capturedPixelWord(data[size_t(h - 1 - c) * size_t(w) + size_t(w - 1 - r)]);
    picture.pixels = std::move(pixels);
    picture.naxis1 = w;
    picture.naxis2 = h;
    picture.columns = h;
    picture.rows = w;
    return true;
}
