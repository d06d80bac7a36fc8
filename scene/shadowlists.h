#ifndef SHADOWLISTS_H
#define SHADOWLISTS_H

#include <QVector>
#include <QVector4D>

// Decoding of the per-polygon state codes in a target colour buffer into the
// two display lists: `withShadow` shows shadows, `withoutShadow` hides the
// shadow of polygons that nobody observed. In reset mode every observation is
// dropped. Both lists are replaced; they get three entries per whole polygon
// of `buffer` (count colours).
void decodeShadowLists(const QVector4D* buffer, int count, const QVector4D& defaultColor, bool resetMode,
                       QVector<QVector4D>& withShadow, QVector<QVector4D>& withoutShadow);

// Colour of a polygon in shadow; w is the state code of pure shadow.
QVector4D shadowGrey();

#endif
