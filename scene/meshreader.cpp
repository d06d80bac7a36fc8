#include "meshreader.h"

#include <QDebug>
#include <QFile>
#include <QTextCodec>

#include <cstdio>

namespace {

QTextCodec* shapeCodec()
{
    static QTextCodec* codec = QTextCodec::codecForName("ShiftJIS");
    return codec;
}

// One line of a model or material file: `whole` is the decoded, trimmed and
// simplified line; `body` is the same without its comment, split at blanks.
struct Line
{
    QString whole;
    QString body;
    QStringList tokens;

    // Token n as a number; a token that is not a number reads as 0. Callers
    // check the token count first.
    float number(int n) const
    {
        bool ok = false;
        const double v = tokens.at(n).toDouble(&ok);
        return ok ? static_cast<float>(v) : 0.0f;
    }

    // Tokens first to first + 2 as a vector.
    QVector3D vector(int first) const { return QVector3D(number(first), number(first + 1), number(first + 2)); }
};

// A comment starts at the first "# ", or the line starts with "#". The text
// before a trailing comment still counts: skipping a whole "v" line would
// renumber every later vertex and silently re-wire every later face.
// Printable 7-bit text, tab and line ends.
bool isPlainByte(unsigned char c)
{
    return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n' || c == '\r';
}

// True when the codec maps every plain byte to the same code point, so that
// plain lines (nearly every line of a shape model) can skip it. (It does not
// keep every control byte: Shift_JIS as ICU has it swaps 0x1a, 0x1c, 0x7f.)
bool codecKeepsPlainText()
{
    static const bool keeps = [] {
        QTextCodec* codec = shapeCodec();
        if (!codec)
            return false;
        QByteArray all;
        for (int c = 1; c < 128; ++c)
            if (isPlainByte(static_cast<unsigned char>(c)))
                all.append(char(c));
        return codec->toUnicode(all) == QString::fromLatin1(all);
    }();
    return keeps;
}

bool isPlain(const QByteArray& bytes)
{
    for (char c : bytes)
        if (!isPlainByte(static_cast<unsigned char>(c)))
            return false;
    return true;
}

Line splitLine(const QByteArray& bytes)
{
    Line line;
    QTextCodec* codec = shapeCodec();
    const QString decoded = codecKeepsPlainText() && isPlain(bytes) ? QString::fromLatin1(bytes)
                            : codec                             ? codec->toUnicode(bytes)
                                                                : QString::fromLocal8Bit(bytes);
    line.whole = decoded.simplified();
    line.body = line.whole;
    if (line.body.startsWith(QLatin1Char('#'))) {
        line.body.clear();
    } else {
        const int hash = line.body.indexOf(QLatin1String("# "));
        if (hash >= 0)
            line.body = line.body.left(hash).trimmed();
    }
    if (!line.body.isEmpty())
        line.tokens = line.body.split(QLatin1Char(' '));
    return line;
}

// Calls `visit(line, lineNo)` for each line of the file, numbered from 1, and
// returns the number of lines read.
template <typename Visit>
int forEachLine(QFile& file, Visit visit)
{
    int lineNo = 0;
    while (!file.atEnd()) {
        const QByteArray bytes = file.readLine();
        ++lineNo;
        visit(splitLine(bytes), lineNo);
    }
    return lineNo;
}

void report(QStringList* problems, const QString& path, int lineNo, const QString& what)
{
    const QString text = QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(what);
    qDebug().noquote() << "skipped line" << text;
    if (problems)
        problems->append(text);
}

// A 1-based OBJ reference: a plain unsigned number from 1 to `count`.
// Relative (negative), zero and non-numeric references give 0.
int objIndex(const QString& text, int count)
{
    bool ok = false;
    const uint v = text.toUInt(&ok);
    if (!ok || v == 0 || v > static_cast<uint>(count))
        return 0;
    return static_cast<int>(v);
}

bool readObj(QFile& file, const QString& path, MeshFlavour flavour, Model& model, MeshRawLists& raw,
             QStringList* problems)
{
    const float colorW = flavour == MeshFlavour::Target ? 0.0f : 1.0f;
    const QVector4D white(1.0f, 1.0f, 1.0f, colorW);
    QVector4D current(0.0f, 0.0f, 0.0f, 0.0f);

    forEachLine(file, [&](const Line& line, int lineNo) {
        const QString& body = line.body;
        const QStringList& t = line.tokens;

        // A material library named anywhere, even in a comment, marks a coloured model.
        if (line.whole.contains(QLatin1String(".mtl")) || line.whole.contains(QLatin1String(".MTL")))
            model.hasColor = true;
        if (body.isEmpty())
            return;

        if (body.contains(QLatin1String("usemtl "))) {
            if (t.size() < 2) {
                report(problems, path, lineNo, QStringLiteral("usemtl without a name"));
                return;
            }
            for (const Material& m : qAsConst(model.materials)) {
                if (m.name == t.at(1)) {
                    current = m.Kd;
                    break;
                }
            }
        } else if (body.contains(QLatin1String("v "))) {
            if (t.size() < 4) {
                report(problems, path, lineNo, QStringLiteral("vertex with fewer than three numbers"));
                return;
            }
            raw.rawVertices.append(QVector4D(line.vector(1), 1.0f));
            if (t.size() == 7) {
                raw.rawColors.append(QVector4D(line.number(4), line.number(5), line.number(6), colorW));
                model.hasColor = true;
            } else {
                raw.rawColors.append(white);
            }
        } else if (body.contains(QLatin1String("vn "))) {
            if (t.size() < 4) {
                report(problems, path, lineNo, QStringLiteral("normal with fewer than three numbers"));
                return;
            }
            raw.rawNormals.append(line.vector(1).normalized());
        } else if (body.contains(QLatin1String("f "))) {
            if (t.size() < 4) {
                report(problems, path, lineNo, QStringLiteral("face with fewer than three corners"));
                return;
            }
            int vi[3] = {0, 0, 0};
            int ni[3] = {0, 0, 0}; // 0: the corner has no normal of its own
            bool good = true;
            for (int c = 0; c < 3 && good; ++c) {
                const QStringList parts = t.at(c + 1).split(QLatin1Char('/'));
                vi[c] = objIndex(parts.at(0), raw.rawVertices.size());
                if (vi[c] == 0) {
                    good = false;
                } else if (parts.size() > 2 && !parts.at(2).isEmpty()) {
                    ni[c] = objIndex(parts.at(2), raw.rawNormals.size());
                    good = ni[c] != 0;
                } else {
                    // A corner without a normal reference uses the normal of its vertex number.
                    ni[c] = vi[c] <= raw.rawNormals.size() ? vi[c] : 0;
                }
            }
            if (!good) {
                report(problems, path, lineNo, QStringLiteral("face corner out of range or not a number"));
                return;
            }
            // Shape models usually carry no "vn" lines: such corners take the
            // face normal, counter-clockwise corners facing the viewer.
            const QVector3D p0 = raw.rawVertices.at(vi[0] - 1).toVector3D();
            const QVector3D p1 = raw.rawVertices.at(vi[1] - 1).toVector3D();
            const QVector3D p2 = raw.rawVertices.at(vi[2] - 1).toVector3D();
            const QVector3D faceNormal = QVector3D::crossProduct(p1 - p0, p2 - p0).normalized();
            for (int c = 0; c < 3; ++c) {
                model.vertices.append(raw.rawVertices.at(vi[c] - 1));
                model.normals.append(ni[c] != 0 ? raw.rawNormals.at(ni[c] - 1) : faceNormal);
                if (model.hasColor) {
                    const bool noMaterialColor = current == QVector4D(0.0f, 0.0f, 0.0f, 0.0f);
                    model.colors.append(noMaterialColor ? raw.rawColors.at(vi[c] - 1) : current);
                } else {
                    model.colors.append(white);
                }
            }
        }
    });
    return true;
}

bool readStl(QFile& file, const QString& path, MeshFlavour flavour, Model& model, QStringList* problems)
{
    const QVector4D grey(0.5f, 0.5f, 0.5f, flavour == MeshFlavour::Target ? 0.0f : 1.0f);
    QVector3D facetNormal(0.0f, 0.0f, 0.0f);
    const int firstVertex = model.vertices.size();

    const int lineCount = forEachLine(file, [&](const Line& line, int lineNo) {
        const QString& body = line.body;
        const QStringList& t = line.tokens;
        if (body.isEmpty())
            return;
        if (body.contains(QLatin1String("vertex "))) {
            if (t.size() < 4) {
                report(problems, path, lineNo, QStringLiteral("vertex with fewer than three numbers"));
                return;
            }
            model.vertices.append(QVector4D(line.vector(1), 1.0f));
            model.colors.append(grey);
            model.normals.append(facetNormal);
        } else if (body.contains(QLatin1String("facet normal "))) {
            if (t.size() < 5) {
                report(problems, path, lineNo, QStringLiteral("facet normal with fewer than three numbers"));
                return;
            }
            facetNormal = line.vector(2).normalized();
        } else if (lineNo == 1 && t.at(0) == QLatin1String("solid")) {
            qDebug() << "STL is Test File";
        }
    });

    // Polygons are read in threes; a last group that falls short would leave
    // a part-triangle that every later reader would index past.
    const int extra = (model.vertices.size() - firstVertex) % 3;
    if (extra != 0) {
        report(problems, path, lineCount, QStringLiteral("vertex count not a multiple of three"));
        model.vertices.resize(model.vertices.size() - extra);
        model.colors.resize(model.colors.size() - extra);
        model.normals.resize(model.normals.size() - extra);
    }
    return true;
}

} // namespace

void MeshRawLists::clear()
{
    rawVertices.clear();
    rawVertices.squeeze();
    rawColors.clear();
    rawColors.squeeze();
    rawNormals.clear();
    rawNormals.squeeze();
}

QString meshBaseName(const QString& path)
{
    const QString fileName = path.section(QLatin1Char('/'), -1);
    const int dot = fileName.indexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

QString meshSuffix(const QString& path)
{
    const QString fileName = path.section(QLatin1Char('/'), -1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toUpper();
}

bool readMaterialFile(const QString& path, MeshFlavour flavour, QVector<Material>& materials, QVector4D* lastKd,
                      QStringList* problems)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    // The spacecraft's files also start a material at "newmtl" glued to more letters.
    const QLatin1String newKeyword = flavour == MeshFlavour::Target ? QLatin1String("newmtl ") : QLatin1String("newmtl");
    const float kdW = flavour == MeshFlavour::Target ? 0.0f : 1.0f;
    Material current;
    forEachLine(file, [&](const Line& line, int lineNo) {
        const QString& body = line.body;
        const QStringList& t = line.tokens;
        if (body.isEmpty())
            return;
        if (body.contains(newKeyword)) {
            if (t.size() < 2) {
                report(problems, path, lineNo, QStringLiteral("material without a name"));
                return;
            }
            if (!current.name.isEmpty())
                materials.append(current);
            current = Material(t.at(1));
            return;
        }
        const bool ka = body.contains(QLatin1String("Ka "));
        const bool kd = !ka && body.contains(QLatin1String("Kd "));
        const bool ks = !ka && !kd && body.contains(QLatin1String("Ks "));
        if (!ka && !kd && !ks)
            return;
        if (t.size() < 4) {
            report(problems, path, lineNo, QStringLiteral("colour with fewer than three numbers"));
            return;
        }
        const float r = line.number(1), g = line.number(2), b = line.number(3);
        if (ka)
            current.setKa(QVector4D(r, g, b, 1.0f));
        else if (kd)
            current.setKd(QVector4D(r, g, b, kdW));
        else
            current.setKs(QVector4D(r, g, b, 1.0f));
    });
    materials.append(current);
    if (lastKd)
        *lastKd = current.Kd;
    return true;
}

bool readModelFile(const QString& path, const QString& type, MeshFlavour flavour, Model& model, MeshRawLists& raw,
                   QStringList* problems)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool ok = true;
    if (type == QLatin1String("OBJ"))
        ok = readObj(file, path, flavour, model, raw, problems);
    else if (type == QLatin1String("STL"))
        ok = readStl(file, path, flavour, model, problems);
    raw.clear();
    return ok;
}

bool readMeshPair(const QString& mtl, const QString& modelPath, const QString& type, MeshFlavour flavour,
                  Model& model, QVector4D* lastKd, QString* error)
{
    const int materials = model.materials.size(), vertices = model.vertices.size(),
              normals = model.normals.size(), colors = model.colors.size();
    const bool hadColor = model.hasColor;
    const auto rollBack = [&](const char* message, const QString& path) {
        std::printf("%s\n", message);
        std::fflush(stdout);
        model.materials.resize(materials);
        model.vertices.resize(vertices);
        model.normals.resize(normals);
        model.colors.resize(colors);
        model.hasColor = hadColor;
        if (error)
            *error = QString::fromLatin1(message) + ": " + path;
        return false;
    };
    if (!mtl.isEmpty() && !readMaterialFile(mtl, flavour, model.materials, lastKd))
        return rollBack("can not read mtl file", mtl);
    MeshRawLists raw;
    if (!readModelFile(modelPath, type, flavour, model, raw))
        return rollBack("can not read model file", modelPath);
    return true;
}

bool completedPair(const Model& model, MeshPair* pair)
{
    if (model.mtlFile.isEmpty() || model.modelFile.isEmpty())
        return false;
    if (meshBaseName(model.mtlFile) != meshBaseName(model.modelFile))
        return false;
    *pair = {model.mtlFile, model.modelFile, model.modelType};
    return true;
}

void clearMesh(Model& model)
{
    model.vertices.clear();
    model.normals.clear();
    model.colors.clear();
    model.shadowColors.clear();
    model.shadowOffColors.clear();
    model.materials.clear();
    model.hasColor = false;
}
