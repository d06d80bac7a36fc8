#ifndef SPHERETREE_H
#define SPHERETREE_H

#include "spacecraftparam.h"

#include <QVector>
#include <QVector3D>
#include <QVector4D>

// The fixed sphere tree over the target (root, 8, 64 and 512 spheres), sized
// for a body about 0.7 model units across and centred on the origin.
namespace spheretree {

constexpr int level3Count = 512;

// Rebuilds the four levels from scratch (flags cleared).
void build(boundingShpere& root, QVector<boundingShpere>& level1, QVector<boundingShpere>& level2,
           QVector<boundingShpere>& level3);

// Component-wise mean of three points, summed in single precision.
QVector3D centroid(const QVector3D& a, const QVector3D& b, const QVector3D& c);

// Index of the level-3 sphere whose centre is nearest to p (lower index on a
// tie), which is flagged as holding a polygon.
int nearestMember(QVector<boundingShpere>& level3, const QVector3D& p);

// Writes the sphere index of every polygon of the triangle soup into w of its
// three vertices and flags the spheres used. A trailing incomplete triangle
// is left alone.
void assignMembers(QVector<boundingShpere>& level3, QVector<QVector4D>& vertices);

} // namespace spheretree

#endif
