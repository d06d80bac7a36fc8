#ifndef CAPTUREDIMAGE_H
#define CAPTUREDIMAGE_H

#include <QString>
#include <QVector>

#include "fitsfile.h"

// A FITS picture laid out for drawing: `rows` rows of `columns` 32-bit words,
// each row `stride` words apart, the first row drawn at the bottom.
struct CapturedFitsPicture
{
    static constexpr int stride = 1024;
    QVector<quint32> pixels; // stride * stride words once read
    int naxis1 = 0;
    int naxis2 = 0;
    int columns = 0;
    int rows = 0;
};

// A FITS pixel value (BSCALE and BZERO applied) as the unsigned 32-bit word
// that is drawn: cut toward zero, held to 0 .. 4294967295, NaN as 0.
quint32 capturedPixelWord(double value);

// Reads the primary image of a FITS file as unsigned 32-bit values and lays it
// out for drawing. The header is read and the size checked before any data
// is read. On failure returns false with a message in `error` and leaves
// `picture` as it was.
bool readCapturedFits(const QString& path, CapturedFitsPicture& picture, QString* error);

#endif
