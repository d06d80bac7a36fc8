#ifndef IMAGEFILES_H
#define IMAGEFILES_H

// The view's image files without the view: the screen image as saved (Qt
// formats and the FITS layout) and the epoch a captured image was taken at.

#include "spicetoolkit.h"

#include <QImage>
#include <QString>
#include <QVector>

// Side of the saved screen image, in pixels.
constexpr int screenImageSide = 1024;

// The FITS data of a screen picture of screenImageSide x screenImageSide
// pixels: the picture turned half a turn, each pixel its 32-bit word
// 0xffRRGGBB, laid out NAXIS1 fastest. Empty for a picture of another size.
QVector<quint32> screenFitsPixels(const QImage& picture);

// Both writers replace a file of that name only once the new file is
// complete (written beside it and renamed over it): on failure `error` says
// why, an existing file is left as it was and no new one is left behind.

// Writes the screen picture as a FITS file: one unsigned 32-bit primary
// image with "ax1", "ax2" and "TI_0" (spacecraft-clock ticks of the frame).
bool writeScreenFits(const QString& path, const QImage& picture, double clockTicks, QString* error);

// The save dialog's filter for the screen image: a pattern for each suffix
// the save writes.
QString screenImageFilter();

// Writes the screen picture in the Qt format its suffix names (in any case);
// a suffix no image writer knows is refused before anything is written.
bool writeScreenPicture(const QString& path, const QImage& picture, QString* error);

// The spacecraft-clock field of a captured image's file name: the text
// between the first and second "_" of the name, or after the first "_" when
// there is only one; empty when the name has no "_". Folder names never count.
QString clockFieldOfFileName(const QString& path);

// Where the epoch of a captured image came from, and why it could not be had.
struct CapturedImageEpoch
{
    bool found = false;
    SpiceDouble et = 0;
    // The FITS file could not be opened or has no "UTC_0".
    bool fitsUnreadable = false;
    QString why;
};

// The epoch of a captured image: its "UTC_0" for FITS, the clock field of its
// file name read with the clock of spacecraft `scIdText` otherwise.
CapturedImageEpoch capturedImageEpoch(const QString& path, const QString& scIdText);

#endif
