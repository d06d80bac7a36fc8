#include "spheretree.h"

#include <cmath>

namespace {

// Child order of every level: the upper half (z > 0) first, going +x+y,
// +x-y, -x-y, -x+y, then the lower half in the same order. Sphere indices
// (and so the kernels' flags) depend on this order.
const int childSigns[8][3] = {
    {+1, +1, +1}, {+1, -1, +1}, {-1, -1, +1}, {-1, +1, +1},
    {+1, +1, -1}, {+1, -1, -1}, {-1, -1, -1}, {-1, +1, -1},
};

void appendChildren(const boundingShpere& parent, QVector<boundingShpere>& out)
{
    const float half = parent.radius / 2.0f;
    // Children shrink by 1.35, not 2, so that they overlap and cover the parent's cell.
    const double childRadius = static_cast<double>(parent.radius) / 1.35;
    for (const auto& s : childSigns) {
        boundingShpere child;
        child.setParam(parent.center.x() + s[0] * half, parent.center.y() + s[1] * half,
                       parent.center.z() + s[2] * half, childRadius);
        out.append(child);
    }
}

} // namespace

namespace spheretree {

void build(boundingShpere& root, QVector<boundingShpere>& level1, QVector<boundingShpere>& level2,
           QVector<boundingShpere>& level3)
{
    root = boundingShpere();
    root.setParam(0.0, 0.0, 0.0, 0.3);

    level1.clear();
    level2.clear();
    level3.clear();
    level1.reserve(8);
    level2.reserve(64);
    level3.reserve(level3Count);

    const float r1 = root.radius / 2.0f;
    for (const auto& s : childSigns) {
        boundingShpere sphere;
        sphere.setParam(s[0] * r1, s[1] * r1, s[2] * r1, r1);
        level1.append(sphere);
    }
    for (const boundingShpere& parent : qAsConst(level1))
        appendChildren(parent, level2);
    for (const boundingShpere& parent : qAsConst(level2))
        appendChildren(parent, level3);
}

QVector3D centroid(const QVector3D& a, const QVector3D& b, const QVector3D& c)
{
    const float sx = a.x() + b.x() + c.x();
    const float sy = a.y() + b.y() + c.y();
    const float sz = a.z() + b.z() + c.z();
    return QVector3D(static_cast<float>(sx / 3.0), static_cast<float>(sy / 3.0), static_cast<float>(sz / 3.0));
}

int nearestMember(QVector<boundingShpere>& level3, const QVector3D& p)
{
    double best = 10000000.0;
    double bestSquared = best * best;
    int result = 0;
    for (int i = 0; i < level3.size(); ++i) {
        const QVector3D& c = level3.at(i).center;
        const float dx = c.x() - p.x();
        const float dy = c.y() - p.y();
        const float dz = c.z() - p.z();
        const double d2 = double(dx) * dx + double(dy) * dy + double(dz) * dz;
        // sqrt is monotonic: a larger square can never give a strictly
        // smaller distance, so the root is only taken for candidates.
        if (d2 > bestSquared)
            continue;
        const double d = std::sqrt(d2);
        if (d < best) {
            best = d;
            bestSquared = d2;
            result = i;
        }
    }
    if (result < level3.size() && level3.at(result).isInPolygons == 0)
        level3[result].setIsInPolygons(1);
    return result;
}

void assignMembers(QVector<boundingShpere>& level3, QVector<QVector4D>& vertices)
{
    const int polygons = vertices.size() / 3;
    for (int k = 0; k < polygons; ++k) {
        QVector4D& a = vertices[3 * k];
        QVector4D& b = vertices[3 * k + 1];
        QVector4D& c = vertices[3 * k + 2];
        const int index = nearestMember(level3, centroid(a.toVector3D(), b.toVector3D(), c.toVector3D()));
        const float w = static_cast<float>(index);
        a.setW(w);
        b.setW(w);
        c.setW(w);
    }
}

} // namespace spheretree
