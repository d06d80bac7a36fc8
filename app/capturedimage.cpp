#include "capturedimage.h"

#include <QFileInfo>

bool isFitsPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == "fit" || suffix == "fits" || suffix == "fts";
}

bool readCapturedFits(const QString&, CapturedFitsPicture&, QString* error)
{
    if (error)
        *error = "not read";
    return false;
}
