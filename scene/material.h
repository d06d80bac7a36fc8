#ifndef MATERIAL_H
#define MATERIAL_H

#include <QString>
#include <QVector4D>

// One material of an MTL file. The readers decide the fourth component of
// each colour; the setters keep what they are given.
class Material
{
public:
    Material();
    explicit Material(const QString& name);

    void setKa(const QVector4D& ka);
    void setKd(const QVector4D& kd);
    void setKs(const QVector4D& ks);
    QString getMTL() const;
    QVector4D getKd() const;

    QString name;
    QVector4D Ka;
    QVector4D Kd; // the only colour used for drawing
    QVector4D Ks;
};

#endif
