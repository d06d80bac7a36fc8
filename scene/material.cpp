/*
 * A plain material record: the constructors set the name, the setters store each colour unchanged,
 * and the getters return the name and Kd.
 */
#include "material.h"

Material::Material() = default;

Material::Material(const QString& materialName) : name(materialName) {}

void Material::setKa(const QVector4D& ka) { Ka = ka; }

void Material::setKd(const QVector4D& kd) { Kd = kd; }

void Material::setKs(const QVector4D& ks) { Ks = ks; }

QString Material::getMTL() const { return name; }

QVector4D Material::getKd() const { return Kd; }
