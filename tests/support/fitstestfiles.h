#ifndef FITSTESTFILES_H
#define FITSTESTFILES_H

// FITS files for the image tests, written and read back with plain cfitsio
// rather than with the code under test (CCfits would also clamp "TI_0",
// whose ticks lie above 2^31).

#include <fitsio.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

namespace fitstest {

struct ReadBack
{
    int status = 0;
    int bitpix = 0;
    long axes[2] = {0, 0};
    double bzero = 0;
    double ticks = 0;  // "TI_0"
    QStringList keys;  // the names of the header's records, in order
    std::vector<unsigned int> words;
};

inline ReadBack readBack(const QString& path)
{
    ReadBack r;
    fitsfile* f = nullptr;
    fits_open_diskfile(&f, QFile::encodeName(path).constData(), READONLY, &r.status);
    if (r.status)
        return r;
    int naxis = 0, records = 0, anyNull = 0;
    fits_get_img_param(f, 2, &r.bitpix, &naxis, r.axes, &r.status);
    fits_read_key(f, TDOUBLE, "BZERO", &r.bzero, nullptr, &r.status);
    fits_read_key(f, TDOUBLE, "TI_0", &r.ticks, nullptr, &r.status);
    fits_get_hdrspace(f, &records, nullptr, &r.status);
    for (int i = 1; i <= records; ++i) {
        char name[FLEN_KEYWORD] = {}, value[FLEN_VALUE] = {};
        fits_read_keyn(f, i, name, value, nullptr, &r.status);
        r.keys << QString::fromLatin1(name);
    }
    r.words.resize(size_t(r.axes[0]) * size_t(r.axes[1]));
    fits_read_img(f, TUINT, 1, LONGLONG(r.words.size()), nullptr, r.words.data(), &anyNull, &r.status);
    int closing = 0;
    fits_close_file(f, &closing);
    return r;
}

// A side x side unsigned 32-bit image of 0xffRRGGBB words, red where the
// NAXIS2 index lies in the upper half and blue elsewhere, with "UTC_0" when
// one is given. Returns the cfitsio status (0 when written).
inline int writeCapturedImage(const QString& path, const char* utc, long side = 64)
{
    fitsfile* f = nullptr;
    int status = 0;
    long axes[2] = {side, side};
    fits_create_diskfile(&f, QFile::encodeName(path).constData(), &status);
    if (status)
        return status;
    fits_create_img(f, ULONG_IMG, 2, axes, &status);
    if (utc)
        fits_write_key(f, TSTRING, "UTC_0", const_cast<char*>(utc), nullptr, &status);
    std::vector<unsigned int> words(size_t(side * side));
    for (long row = 0; row < side; ++row)
        for (long col = 0; col < side; ++col)
            words[size_t(row * side + col)] = row >= side / 2 ? 0xffff0000u : 0xff0000ffu;
    fits_write_img(f, TUINT, 1, LONGLONG(words.size()), words.data(), &status);
    int closing = 0;
    fits_close_file(f, &closing);
    return status ? status : closing;
}

} // namespace fitstest

#endif
