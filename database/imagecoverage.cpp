#include "imagecoverage.h"

namespace {
const QString notReady = QStringLiteral("image coverage is not available yet");
}

DskShape::DskShape(const QString& path) : m_path(path), m_error(notReady) {}

DskShape::~DskShape() = default;

bool DskShape::rayHitsSurface(const SpiceDouble*, const SpiceDouble*) const { return false; }

FieldOfView FieldOfView::detector(const SpiceDouble*, const SpiceDouble (*)[3], const SpiceDouble*,
                                  const CameraConstants&)
{
    return FieldOfView();
}

FieldOfView FieldOfView::boundary(const SpiceDouble*, const SpiceDouble (*)[3], const QString&, const SpiceDouble*,
                                  const SpiceDouble (*)[3], int)
{
    return FieldOfView();
}

bool FieldOfView::contains(const SpiceDouble*) const { return false; }

bool FieldOfView::pixelOf(const SpiceDouble*, SpiceDouble*, SpiceDouble*) const { return false; }

void FieldOfView::toInstrument(const SpiceDouble*, SpiceDouble*) const {}

QVector<int> seenPlates(const DskShape&, const SpiceDouble*, const FieldOfView*, CoverageOrder) { return {}; }

ImageCoverage computeImageCoverage(const DskShape&, const QString&, const ObservationSetup&, const QString& imagePath,
                                   CoverageOrder)
{
    ImageCoverage result;
    result.error = imagePath + QStringLiteral(": ") + notReady;
    return result;
}

bool naifIdOfBody(const QString&, SpiceInt*) { return false; }

SpiceInt readInstrumentId(const QString&) { return 0; }

bool isCoverageImagePath(const QString&) { return false; }

bool readImageUtc(const QString&, QString*, QString* error)
{
    if (error)
        *error = notReady;
    return false;
}
