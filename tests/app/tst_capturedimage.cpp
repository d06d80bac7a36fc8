#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <CCfits/CCfits>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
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

QString fixture(const char* name) { return QString(QUILL_FIXTURES) + "/" + name; }

int openDescriptors() { return int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size()); }

TEST(CapturedImage, BrokenFixturesFailWithAMessageAndKeepThePicture)
{
    // Data shorter than the header says, no data at all, and a header that
    // declares 100000 x 100000 pixels (40 GB) in a 2,880-byte file.
    QTemporaryDir dir;
    CapturedFitsPicture picture;
    ASSERT_TRUE(readCapturedFits(writeFits(dir, "good.fits", 8, 8), picture, nullptr));
    const QVector<quint32> kept = picture.pixels;
    for (const char* name : {"fits-truncated-data.fits", "fits-header-only.fits", "fits-huge-declared-size.fits"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(QFile::exists(fixture(name)));
        QString error;
        EXPECT_FALSE(readCapturedFits(fixture(name), picture, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(picture.pixels, kept);
        EXPECT_EQ(picture.naxis1, 8);
    }
    QString error;
    readCapturedFits(fixture("fits-huge-declared-size.fits"), picture, &error);
    EXPECT_TRUE(error.contains("100000 x 100000")) << error.toStdString();
}

TEST(CapturedImage, FailedReadsLeaveNoFileOpen)
{
    const int before = openDescriptors();
    for (int i = 0; i < 200; ++i) {
        CapturedFitsPicture picture;
        for (const char* name : {"fits-truncated-data.fits", "fits-header-only.fits", "fits-huge-declared-size.fits"})
            ASSERT_FALSE(readCapturedFits(fixture(name), picture, nullptr)) << name;
    }
    EXPECT_EQ(openDescriptors(), before);
    // A good file still opens afterwards.
    QTemporaryDir dir;
    CapturedFitsPicture picture;
    EXPECT_TRUE(readCapturedFits(writeFits(dir, "after.fits", 2, 2), picture, nullptr));
    EXPECT_EQ(openDescriptors(), before);
}

TEST(CapturedImage, ValuesOutsideTheUnsignedRangeAreHeldToItsEnds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double value;
        quint32 word;
    } cases[] = {
        {-1.0, 0u},           {-0.5, 0u},         {nan, 0u},
        {-inf, 0u},           {0.0, 0u},          {0.99, 0u},
        {1.99, 1u},           {65535.0, 65535u},  {2147483648.0, 2147483648u},
        {4294967294.5, 4294967294u}, {4294967295.0, 4294967295u}, {4294967296.0, 4294967295u},
        {6442450942.0, 4294967295u}, {1e300, 4294967295u},        {inf, 4294967295u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(capturedPixelWord(c.value), c.word) << c.value;

    // The two fixtures: a float pixel of -1.0, and a 32-bit pixel 2147483647
    // with BSCALE 2 and BZERO 2147483648, that is 6442450942.
    CapturedFitsPicture picture;
    QString error;
    ASSERT_TRUE(readCapturedFits(fixture("fits-float-negative-pixels.fits"), picture, &error)) << error.toStdString();
    EXPECT_EQ(picture.naxis1, 1);
    EXPECT_EQ(picture.pixels[0], 0u);
    ASSERT_TRUE(readCapturedFits(fixture("fits-int32-scaled-out-of-range.fits"), picture, &error))
        << error.toStdString();
    EXPECT_EQ(picture.pixels[0], 4294967295u);
}


// The first 80 bytes of a file that is not plain FITS: compressed FITS as
// cfitsio would expand it, and content that merely carries the suffix.
TEST(CapturedImage, OnlyPlainFitsReachesTheFitsLibrary)
{
    QTemporaryDir dir;
    const QString plain = writeFits(dir, "plain.fits", 2, 2);
    QFile plainFile(plain);
    ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
    const QByteArray plainBytes = plainFile.readAll();
    const struct
    {
        const char* name;
        QByteArray head;
    } cases[] = {
        {"zip.fits", QByteArray("PK\x03\x04", 4)},
        {"compress.fits", QByteArray("\x1f\x9d\x90", 3)},
        {"bzip2.fits", QByteArray("BZh91AY&SY")},
        {"extension-first.fits", QByteArray("XTENSION= 'IMAGE   '")},
        {"short.fits", QByteArray("SIMPLE  =")},
    };
    QStringList paths{fixture("fits-gzip-expands-to-1.5GB.fits")};
    for (const auto& c : cases) {
        QFile out(dir.filePath(c.name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The rest of a real FITS file after the foreign start, so that only
        // the first card differs (the short case keeps its 9 bytes alone).
        out.write(c.head);
        if (qstrcmp(c.name, "short.fits") != 0)
            out.write(plainBytes.mid(c.head.size()));
        paths << out.fileName();
    }
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        CapturedFitsPicture picture;
        QString error;
        EXPECT_FALSE(readCapturedFits(path, picture, &error));
        EXPECT_TRUE(error.contains("FITS")) << error.toStdString();
        QString utc;
        error.clear();
        EXPECT_FALSE(readFitsUtc0(path, &utc, &error));
        EXPECT_TRUE(error.contains("FITS")) << error.toStdString();
    }
    CapturedFitsPicture picture;
    EXPECT_TRUE(readCapturedFits(plain, picture, nullptr));
}

// 1.5 MB of gzip that cfitsio would expand to 1.5 GB: refused on both roads
// that open a FITS (the pixels and the "UTC_0" header read) with the peak
// memory of the process that reads it far below that. Measured in a child
// so that no other test's peak counts.
TEST(CapturedImage, CompressedFitsIsRefusedWithinLittleMemory)
{
    const QString gzip = fixture("fits-gzip-expands-to-1.5GB.fits");
    ASSERT_TRUE(QFile::exists(gzip));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CapturedFitsPicture picture;
        QString utc;
        const bool refused = !readCapturedFits(gzip, picture, nullptr) && !readFitsUtc0(gzip, &utc, nullptr);
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    const long peakKilobytes = usage.ru_maxrss;
    std::printf("peak memory reading the compressed file: %ld kB\n", peakKilobytes);
    EXPECT_LT(peakKilobytes, 100L * 1024L);
}

} // namespace
