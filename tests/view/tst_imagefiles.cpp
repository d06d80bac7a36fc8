// The view's image files without a view: the screen image's FITS layout and
// keywords read back with cfitsio, the Qt formats, and the epoch of a
// captured image from its "UTC_0" or the clock field of its file name, with
// the real Hayabusa leapseconds and clock kernels.
#include "imagefiles.h"
#include "replacefile.h"

#include "spicetoolkit.h"

#include "../support/filesizelimit.h"
#include "../support/fitstestfiles.h"
#include "../support/hayabusadata.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cmath>
#include <functional>


namespace {

// Every pixel its own colour, so that any misplaced word shows.
QImage distinctPicture(int w, int h)
{
    QImage picture(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixel(x, y, qRgba(x % 256, y % 256, (x / 256) * 16 + y / 256, (x + y) % 256));
    return picture;
}

// A small FITS image whose header holds `utc` as "UTC_0" (none when null).
QString writeCapturedFits(const QTemporaryDir& dir, const char* name, const char* utc)
{
    const QString path = dir.filePath(name);
    EXPECT_EQ(fitstest::writeCapturedImage(path, utc, 2), 0) << name;
    return path;
}

TEST(ScreenImage, FitsRowsAreThePicturesColumns)
{
    // Worked by hand from the layout: the picture turned half a turn, then
    // FITS index (1023 - x) * 1024 + y from turned index (1023 - y) * 1024 + x,
    // lands picture pixel (column c, row r) at FITS row c, column r.
    const QImage picture = distinctPicture(1024, 1024);
    const QVector<quint32> words = screenFitsPixels(picture);
    ASSERT_EQ(words.size(), 1024 * 1024);
    for (int c = 0; c < 1024; ++c)
        for (int r = 0; r < 1024; ++r)
            ASSERT_EQ(words[c * 1024 + r], quint32(picture.pixel(c, r)) | 0xff000000u) << c << "," << r;
    // The first word is the top left pixel, the second the one below it.
    EXPECT_EQ(words[0], 0xff000000u);
    EXPECT_EQ(words[1], 0xff000100u);
    EXPECT_EQ(words[1024], 0xff010000u);

    for (const QSize& size : {QSize(1024, 800), QSize(512, 512), QSize(0, 0)})
        EXPECT_TRUE(screenFitsPixels(distinctPicture(size.width(), size.height())).isEmpty()) << size.width();
}

TEST(ScreenImage, FitsFileReadsBackWithItsKeywordsAndReplacesAnOldOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("screen.fits");
    const QImage picture = distinctPicture(1024, 1024);
    // Above 2^31 and with a fraction, as HAYABUSA's clock ticks are.
    const double ticks = 612512345678.1234567;
    QString error;
    ASSERT_TRUE(writeScreenFits(path, picture, 1.0, &error)) << error.toStdString();
    // Again over the first: the dialog has asked whether to replace it.
    ASSERT_TRUE(writeScreenFits(path, picture, ticks, &error)) << error.toStdString();

    // One header block and the 4 MiB of data padded to whole 2880-byte blocks.
    EXPECT_EQ(QFileInfo(path).size(), 2880 + 1457 * 2880);
    const fitstest::ReadBack r = fitstest::readBack(path);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.bitpix, 32);
    EXPECT_EQ(r.bzero, 2147483648.0);
    EXPECT_EQ(r.axes[0], 1024);
    EXPECT_EQ(r.axes[1], 1024);
    EXPECT_EQ(r.ticks, ticks);
    // FITS keeps keyword names in capitals.
    const int firstAdded = int(r.keys.indexOf("AX1"));
    ASSERT_GT(firstAdded, 0) << qPrintable(r.keys.join(" "));
    EXPECT_EQ(r.keys.mid(firstAdded), (QStringList{"AX1", "AX2", "TI_0"}));
    for (int c = 0; c < 1024; ++c)
        for (int row = 0; row < 1024; ++row)
            ASSERT_EQ(r.words[size_t(c) * 1024 + size_t(row)], quint32(picture.pixel(c, row)) | 0xff000000u);
}

TEST(ScreenImage, FitsFailuresSayWhyAndLeaveNoFile)
{
    QTemporaryDir dir;
    QString error;
    const QString missingFolder = dir.filePath("no/such/folder/screen.fits");
    EXPECT_FALSE(writeScreenFits(missingFolder, distinctPicture(1024, 1024), 0, &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    const QString wrongSize = dir.filePath("small.fits");
    EXPECT_FALSE(writeScreenFits(wrongSize, distinctPicture(600, 1024), 0, &error));
    EXPECT_TRUE(error.contains("600 x 1024")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(wrongSize));
}

TEST(ScreenImage, QtFormatsFollowTheSuffixInAnyCase)
{
    QTemporaryDir dir;
    const QImage picture = distinctPicture(1024, 1024);
    const struct
    {
        const char* name;
        const char* format;
    } cases[] = {{"a.png", "png"}, {"b.PNG", "png"}, {"c.JpG", "jpeg"}, {"d.bmp", "bmp"}, {"e.TIFF", "tiff"}};
    for (const auto& c : cases) {
        // TIFF needs Qt's extra image plugins; without them the save must fail aloud.
        if (!QImageWriter::supportedImageFormats().contains(c.format)) {
            QString error;
            EXPECT_FALSE(writeScreenPicture(dir.filePath(c.name), picture, &error)) << c.name;
            EXPECT_FALSE(error.isEmpty()) << c.name;
            continue;
        }
        const QString path = dir.filePath(c.name);
        QString error;
        ASSERT_TRUE(writeScreenPicture(path, picture, &error)) << c.name << ": " << error.toStdString();
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(c.format)) << c.name;
        const QImage back = reader.read();
        EXPECT_EQ(back.size(), QSize(1024, 1024)) << c.name;
        if (QByteArray(c.format) != "jpeg") {
            EXPECT_EQ(back.pixel(700, 300), picture.pixel(700, 300) | 0xff000000u) << c.name;
        }
    }
    for (const QString& bad : {dir.filePath("f.xyz"), dir.filePath("noSuffix"), dir.filePath("gone/g.png")}) {
        QString error;
        EXPECT_FALSE(writeScreenPicture(bad, picture, &error)) << qPrintable(bad);
        EXPECT_FALSE(error.isEmpty()) << qPrintable(bad);
        EXPECT_FALSE(QFile::exists(bad)) << qPrintable(bad);
    }
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(ScreenImage, AFailedSaveLeavesAnExistingFileAsItWas)
{
    QTemporaryDir dir;
    const QImage picture = distinctPicture(1024, 1024);
    const QByteArray kept = "an earlier file the user chose to replace";
    const QString names[] = {"keep.xyz", "keep", "keep.fits.bak"};
    for (const QString& name : names) {
        SCOPED_TRACE(qPrintable(name));
        const QString path = dir.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kept);
        file.close();
        QString error;
        EXPECT_FALSE(writeScreenPicture(path, picture, &error));
        EXPECT_TRUE(error.contains(path)) << qPrintable(error);
        EXPECT_EQ(contentsOf(path), kept);
    }

    // A FITS whose write fails once begun: a NaN is no FITS value, so the
    // clock keyword cannot be written.
    const QString fits = dir.filePath("screen.fits");
    QString error;
    ASSERT_TRUE(writeScreenFits(fits, picture, 1234.5, &error)) << qPrintable(error);
    const QByteArray before = contentsOf(fits);
    EXPECT_FALSE(writeScreenFits(fits, picture, std::nan(""), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contentsOf(fits), before);
    EXPECT_EQ(fitstest::readBack(fits).ticks, 1234.5);

    // Nothing but the files themselves is left in the folder.
    QStringList expected{"screen.fits"};
    for (const QString& name : names)
        expected << name;
    expected.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

// A disk that fills during the write: the old file stays whole, nothing else
// is left in the folder, and the message gives the system's reason rather
// than "Unknown error".
TEST(ScreenImage, AWriteThatFailsPartWayKeepsTheOldFileAndNamesTheCause)
{
    QTemporaryDir dir;
    // Noise, so that no format packs the picture into the room the limit leaves.
    QImage picture(1024, 1024, QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x)
            picture.setPixel(x, y, (noise = noise * 1664525u + 1013904223u) >> 8);
    const QByteArray kept = "an earlier screen image";
    const struct
    {
        const char* name;
        std::function<bool(const QString&, QString*)> save;
    } cases[] = {
        {"screen.fits",
         [&](const QString& path, QString* error) { return writeScreenFits(path, picture, 1.0, error); }},
        {"screen.png", [&](const QString& path, QString* error) { return writeScreenPicture(path, picture, error); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        // Both images take megabytes: the write begins and stops.
        filesizelimit::expectOldFileKept(path, kept, 64 * 1024, [&](QString* error) { return c.save(path, error); });
        // Under an ordinary shell's limit, with SIGXFSZ's default action, the
        // application's start keeps it from ending the save unexplained.
        filesizelimit::expectOldFileKept(
            path, kept, 64 * 1024,
            [&](QString* error) {
                ignoreFileSizeSignal();
                return c.save(path, error);
            },
            true);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"screen.fits", "screen.png"}));
}

// The save dialog shows the files the save writes, each suffix of them.
TEST(ScreenImage, SaveDialogFilterMatchesEverySuffixTheSaveWrites)
{
    const QString filter = screenImageFilter();
    const int open = int(filter.indexOf('('));
    const int close = int(filter.lastIndexOf(')'));
    ASSERT_TRUE(open > 0 && close > open) << qPrintable(filter);
    const QStringList patterns = filter.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts);
    for (const char* name : {"a.jpg", "a.jpeg", "a.png", "a.bmp", "a.tiff", "a.fits", "a.fit", "a.fts"})
        EXPECT_TRUE(QDir::match(patterns, name)) << name << " by " << qPrintable(filter);
}

TEST(CapturedImageTime, ClockFieldComesFromTheFileName)
{
    const struct
    {
        const char* path;
        const char* field;
    } cases[] = {
        {"/data/run_7/nirs_2392975548_lvl3.png", "2392975548"},
        {"nirs_2392975548_lvl3.png", "2392975548"},
        {"/a_b/c_d/amica_1/2458542208.jpg", ""},
        {"/tmp/x_y/st_2458542208.jpg", "2458542208.jpg"},
        {"/tmp/x_y/plain.png", ""},
        {"/tmp/x/a__b.png", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clockFieldOfFileName(c.path), QString(c.field)) << c.path;
}

class CapturedImageEpochTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        char ignore[] = "IGNORE";
        erract_c("SET", 0, ignore);
        furnsh_c(hayabusa::dataPath(hayabusa::lsk).c_str());
        furnsh_c(hayabusa::dataPath(hayabusa::sclk).c_str());
    }
    static void TearDownTestSuite() { kclear_c(); }

    static SpiceDouble utcToEt(const char* utc)
    {
        SpiceDouble et = 0;
        utc2et_c(utc, &et);
        return et;
    }
};

TEST_F(CapturedImageEpochTest, ClockFieldOfTheNameGivesTheEpoch)
{
    // 2392975548 is 2005-09-20T11:07:50.669 UTC by the shared clock kernel.
    QTemporaryDir dir;
    const QString folder = dir.filePath("run_1");
    ASSERT_TRUE(QDir().mkpath(folder));
    const CapturedImageEpoch e = capturedImageEpoch(folder + "/nirs_2392975548_lvl3.png", "-130");
    ASSERT_TRUE(e.found) << e.why.toStdString();
    EXPECT_NEAR(e.et, utcToEt("2005-09-20T11:07:50.669"), 1e-3);
}

TEST_F(CapturedImageEpochTest, Utc0OfAFitsGivesTheEpoch)
{
    QTemporaryDir dir;
    // 19:02:35 UTC that day is ET 182502219.182361 (the data set's first epoch).
    const CapturedImageEpoch e = capturedImageEpoch(writeCapturedFits(dir, "a.FITS", "2005-10-13T19:03:00"), "");
    ASSERT_TRUE(e.found) << e.why.toStdString();
    EXPECT_NEAR(e.et, 182502219.182361 + 25.0, 1e-5);
}

TEST_F(CapturedImageEpochTest, AnEpochThatCannotBeFoundSaysWhy)
{
    QTemporaryDir dir;
    const struct
    {
        QString path;
        QString scId;
        bool fitsUnreadable;
        const char* reason;
    } cases[] = {
        {writeCapturedFits(dir, "none.fits", nullptr), "-130", true, "UTC_0"},
        {dir.filePath("missing.fits"), "-130", true, "missing.fits"},
        {writeCapturedFits(dir, "bad.fit", "yesterday"), "-130", false, "yesterday"},
        {dir.filePath("plain.png"), "-130", false, "no spacecraft-clock field"},
        {dir.filePath("nirs_notaclock_x.png"), "-130", false, "notaclock"},
        {dir.filePath("nirs_2392975548_x.png"), "", false, "no spacecraft"},
        {dir.filePath("nirs_2392975548_x.png"), "-999", false, "-999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.path + " " + c.scId));
        const CapturedImageEpoch e = capturedImageEpoch(c.path, c.scId);
        EXPECT_FALSE(e.found);
        EXPECT_EQ(e.fitsUnreadable, c.fitsUnreadable);
        EXPECT_TRUE(e.why.contains(c.reason)) << qPrintable(e.why);
    }
}

} // namespace
