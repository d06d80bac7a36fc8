#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <CCfits/CCfits>

#include <valarray>

#include "capturedimage.h"

namespace {

// Writes a W x H unsigned 32-bit primary image whose value at FITS index k is k + 1.
QString writeFits(const QTemporaryDir& dir, const char* name, long w, long h)
{
    const QString path = dir.filePath(name);
    std::vector<long> axes{w, h};
    CCfits::FITS file("!" + path.toStdString(), ULONG_IMG, 2, axes.data());
    std::valarray<unsigned long> values(size_t(w * h));
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = k + 1;
    file.pHDU().write(1, values.size(), values);
    return path;
}

TEST(CapturedImage, FitsSuffixesInAnyCase)
{
    for (const char* p : {"a.fit", "a.FITS", "/x/y.fts", "b.Fit"})
        EXPECT_TRUE(isFitsPath(p)) << p;
    for (const char* p : {"a.png", "a.jpeg", "fits", "a.fits.gz"})
        EXPECT_FALSE(isFitsPath(p)) << p;
}

TEST(CapturedImage, SquareImageIsLaidOutTurnedForDrawing)
{
    QTemporaryDir dir;
    const long w = 4;
    CapturedFitsPicture picture;
    QString error;
    ASSERT_TRUE(readCapturedFits(writeFits(dir, "sq.fits", w, w), picture, &error)) << error.toStdString();
    EXPECT_EQ(picture.naxis1, 4);
    EXPECT_EQ(picture.columns, 4);
    EXPECT_EQ(picture.rows, 4);
    // FITS value at (W-1-i)*W + j is drawn at (W-1-j)*1024 + i.
    for (long i = 0; i < w; ++i)
        for (long j = 0; j < w; ++j)
            EXPECT_EQ(picture.pixels[int((w - 1 - j) * 1024 + i)], quint32((w - 1 - i) * w + j + 1)) << i << "," << j;
}

TEST(CapturedImage, NonSquareImageKeepsEveryPixel)
{
    QTemporaryDir dir;
    CapturedFitsPicture picture;
    ASSERT_TRUE(readCapturedFits(writeFits(dir, "wide.fits", 3, 2), picture, nullptr));
    EXPECT_EQ(picture.columns, 2);
    EXPECT_EQ(picture.rows, 3);
    // FITS rows (y = 0, 1) hold 1 2 3 and 4 5 6. Turned as the square image
    // is, buffer row r holds FITS column x = 2 - r from the top row down,
    // worked out by hand: a mirrored or turned layout puts another value in place.
    const quint32 want[3][2] = {{6, 3}, {5, 2}, {4, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(picture.pixels[r * 1024 + c], want[r][c]) << r << "," << c;
    // Nothing is drawn beyond the picture's two columns and three rows.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(picture.pixels[r * 1024 + 2], 0u) << r;
    EXPECT_EQ(picture.pixels[3 * 1024], 0u);
}

TEST(CapturedImage, BrokenFilesGiveAMessageAndKeepThePicture)
{
    QTemporaryDir dir;
    const QString good = writeFits(dir, "good.fits", 8, 8);
    const QString truncated = dir.filePath("truncated.fits");
    {
        QFile in(good);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QFile out(truncated);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(2880 + 100)); // header and a piece of the data
    }
    const QString garbage = dir.filePath("garbage.fits");
    {
        QFile out(garbage);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not a fits file at all");
    }
    const QString tooLarge = writeFits(dir, "large.fits", 1025, 2);

    CapturedFitsPicture picture;
    ASSERT_TRUE(readCapturedFits(good, picture, nullptr));
    const QVector<quint32> kept = picture.pixels;
    for (const QString& path : {truncated, garbage, tooLarge, dir.filePath("missing.fits")}) {
        QString error;
        EXPECT_FALSE(readCapturedFits(path, picture, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << path.toStdString();
        EXPECT_EQ(picture.pixels, kept);
        EXPECT_EQ(picture.naxis1, 8);
    }
}

} // namespace
