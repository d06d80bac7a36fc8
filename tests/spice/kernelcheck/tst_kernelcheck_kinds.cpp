// What the kernel check makes of a file before the toolkit opens it: its
// kind from its first bytes (a kind the application does not use, or no
// kernel at all, refused unread), a name longer than the toolkit takes,
// names of folders, FIFOs and devices, and then what it reads inside the
// kinds it takes: path symbols as the toolkit puts them in, a text kernel
// naming itself through "..", DSK vertices against their segment's bounds
// and voxel lists naming plates that do not exist.
#include "kernelvetter.h"
#include "spicetoolkit.h"

#include "../../support/damagedkernels.h"
#include "../../support/hayabusadata.h"
#include "../../support/textkernels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using damagedkernels::fixture;
using damagedkernels::shared;

QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
        return QString();
    return path;
}

QString copyWithIdWord(const char* source, const QString& path, const char* idWord)
{
    QByteArray bytes = damagedkernels::readAll(shared(source));
    bytes.replace(0, 8, QByteArray(idWord).leftJustified(8, ' '));
    return writeBytes(path, bytes);
}

struct Expected
{
    QString path;
    QString reason;     // empty: accepted
    bool whole = true;  // else a part of the reason
};

void expectVerdicts(const std::vector<Expected>& cases)
{
    QStringList paths;
    for (const Expected& c : cases)
        paths << c.path;
    const QVector<KernelVerdict> verdicts = KernelVetter().check(paths);
    ASSERT_EQ(verdicts.size(), paths.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(paths[int(i)].toStdString());
        EXPECT_EQ(verdicts[int(i)].accepted, cases[i].reason.isEmpty()) << verdicts[int(i)].reason.toStdString();
        if (cases[i].whole)
            EXPECT_EQ(verdicts[int(i)].reason, cases[i].reason);
        else
            EXPECT_TRUE(verdicts[int(i)].reason.contains(cases[i].reason)) << verdicts[int(i)].reason.toStdString();
    }
}

struct KernelKinds : ::testing::Test
{
    QTemporaryDir base;
    QString dir = base.path() + QStringLiteral("/kernel set's files");
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(dir)); }
    QString file(const QString& name) const { return dir + QLatin1Char('/') + name; }
    QString meta(const QString& name, const QString& folder, const QStringList& names)
    {
        return textkernels::write(file(name), "KPL/MK", folder, names);
    }
};

// Kinds the application does not use, and files that are no kernel: each
// refused with what it is, listed or named by a meta-kernel. The EKs would
// hang or stop the toolkit, which reads a DAS by its own pointers; a large
// file of zeros would be read whole as a text kernel looking for its data.
TEST_F(KernelKinds, AKindTheApplicationDoesNotUseOrNoKernelIsRefusedUnread)
{
    const QString ekReason = QStringLiteral("it is an events kernel (EK, ID word DAS/EK), which the application does "
                                            "not use");
    const QString hangingEk = fixture("ek-directory-loop-hangs.bes");
    const QString stoppingEk = fixture("ek-reserved-records-4.bes");
    const QString unknown = copyWithIdWord(hayabusa::amicaSpk0, file("unknown kind.bsp"), "XYZ/ABC");
    const QString oldDas = copyWithIdWord(hayabusa::phobosDsk, file("old das.bin"), "NAIF/DAS");
    const QString dafEk = copyWithIdWord(hayabusa::amicaSpk0, file("daf ek.bes"), "DAF/EK");
    const QString zeros = file("zeros.bsp");
    {
        QFile out(zeros);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.resize(qint64(1) << 30)); // sparse: no disk used
    }
    const QString notes = writeBytes(file("notes.ti"), "KPL is not at the start\nNAIF_INSTRUMENT_ID = -1\n");
    // Text, then a NUL before its data would begin: no text kernel either.
    const QString binaryThenData = writeBytes(file("binary.ti"), QByteArray("head\0er\n\\begindata\nA = 1\n", 25));
    const QString addendum = file("addendum.ti"); // no KPL line, its data begins at once
    ASSERT_TRUE(QFile::copy(shared(hayabusa::amicaAddendum), addendum));
    for (const QString& made : {unknown, oldDas, dafEk, notes, binaryThenData})
        ASSERT_FALSE(made.isEmpty());
    QDir().mkpath(base.path() + QStringLiteral("/fixtures"));
    const QString ekCopy = base.path() + QStringLiteral("/fixtures/hanging.bes");
    ASSERT_TRUE(QFile::copy(hangingEk, ekCopy));
    const QString namingEk = meta("ek.tm", base.path() + QStringLiteral("/fixtures"), {"hanging.bes"});
    const QString namingZeros = meta("zeros.tm", dir, {"addendum.ti", "zeros.bsp"});

    expectVerdicts({
        {hangingEk, ekReason},
        {stoppingEk, ekReason},
        {unknown, "its ID word says XYZ/ABC, a kind of kernel the application does not use"},
        {oldDas, "its ID word says NAIF/DAS, a kind of kernel the application does not use"},
        {dafEk, "it is an events kernel (EK, ID word DAF/EK), which the application does not use"},
        {zeros, "not a SPICE kernel"},
        {notes, "not a SPICE kernel"},
        {binaryThenData, "not a SPICE kernel"},
        {addendum, ""},
        {namingEk, ekCopy + ", named by " + namingEk + ": " + ekReason},
        {namingZeros, zeros + ", named by " + namingZeros + ": not a SPICE kernel"},
    });
}

// Binary junk behind a text kernel's first line is refused at its first
// NUL or control byte, whether or not the file carries a "KPL/" ID word,
// and the file is not read on: 1 GB of NULs after "KPL/FK" (sparse, so it
// costs no disk) named by a meta-kernel, a control byte past the first 64 kB
// slice, a NUL after the "\begindata" of a file without the ID word. Sound
// text kernels longer than a slice are taken.
TEST_F(KernelKinds, BinaryJunkInATextKernelIsRefusedAtItsFirstNulOrControlByte)
{
    const QString nuls = file("frames of nuls.tf");
    {
        QFile out(nuls);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write("KPL/FK\n") == 7 && out.resize(qint64(1) << 30));
    }
    const QByteArray comments = QByteArray("KPL/FK\n") + QByteArray(70000, 'c') + "\n";
    const QString control = writeBytes(file("control.tf"), comments + "\x01\n\\begindata\nA = 1\n");
    const QString soundLong = writeBytes(file("long.tf"), comments + "\\begindata\nA = 1\n");
    const QString noIdWord = writeBytes(file("no id word.ti"), QByteArray("\\begindata\nA = 1\n\\begintext\n") +
                                                                    QByteArray(70000, 't') + QByteArray(1, '\0'));
    for (const QString& made : {control, soundLong, noIdWord})
        ASSERT_FALSE(made.isEmpty());
    const QString namingNuls = meta("nuls.tm", dir, {"long.tf", "frames of nuls.tf"});
    const QString nulReason = QStringLiteral("its ID word says KPL/FK, but byte 8 is a NUL or control byte, which no "
                                             "text kernel holds");

    expectVerdicts({
        {nuls, nulReason},
        {namingNuls, nuls + ", named by " + namingNuls + ": " + nulReason},
        {control, "its ID word says KPL/FK, but byte 70009 is a NUL or control byte, which no text kernel holds"},
        {soundLong, ""},
        {noIdWord, "not a SPICE kernel"},
        {shared(hayabusa::pck), ""},
    });
}

// The toolkit keeps a file's name in 255 bytes: at 255 the file is read, at
// 256 it is refused with that reason, listed or named, instead of the
// program dying in the toolkit.
TEST_F(KernelKinds, ANameLongerThanTheToolkitTakesIsRefused)
{
    // A folder whose path leaves room for names of exactly 255 and 256 bytes.
    const QByteArray start = QFile::encodeName(dir);
    const int pad = 255 - start.size() - 2 - int(std::strlen("k.bsp"));
    ASSERT_GT(pad, 10);
    const QString folder = dir + QLatin1Char('/') + QString(pad, QLatin1Char('p'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fits = folder + QStringLiteral("/k.bsp");
    const QString tooLong = folder + QStringLiteral("/kk.bsp");
    ASSERT_EQ(QFile::encodeName(fits).size(), 255);
    ASSERT_EQ(QFile::encodeName(tooLong).size(), 256);
    ASSERT_TRUE(QFile::copy(shared(hayabusa::amicaSpk0), fits));
    ASSERT_TRUE(QFile::copy(shared(hayabusa::amicaSpk0), tooLong));
    const QString namingFits = meta("fits.tm", folder, {"k.bsp"});
    const QString namingTooLong = meta("too long.tm", folder, {"k.bsp", "kk.bsp"});
    const QString reason = QStringLiteral("its name is 256 bytes long, longer than the 255 the toolkit takes");

    expectVerdicts({
        {fits, ""},
        {tooLong, reason},
        {namingFits, ""},
        {namingTooLong, tooLong + ", named by " + namingTooLong + ": " + reason},
    });
}

// Names of things that are no files: called what they are, and never
// opened (a FIFO opened to read would wait for a writer for ever).
TEST_F(KernelKinds, AFolderAFifoOrADeviceIsCalledWhatItIs)
{
    const QString folder = file("a folder.bsp");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = file("pipe.bsp");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = QStringLiteral("/dev/null");
    const QString namingFolder = meta("folder.tm", dir, {"a folder.bsp"});
    const QString namingFifo = meta("fifo.tm", dir, {"pipe.bsp"});
    const QString namingDevice = meta("device.tm", QStringLiteral("/dev"), {"null"});
    const QString folderReason = QStringLiteral("it is a folder, not a file");
    const QString fifoReason = QStringLiteral("it is a FIFO (named pipe), not a file");
    const QString deviceReason = QStringLiteral("it is a device, not a file");

    expectVerdicts({
        {folder, folderReason},
        {fifo, fifoReason},
        {device, deviceReason},
        {namingFolder, folder + ", named by " + namingFolder + ": " + folderReason},
        {namingFifo, fifo + ", named by " + namingFifo + ": " + fifoReason},
        {namingDevice, device + ", named by " + namingDevice + ": " + deviceReason},
    });
}

// One symbol the start of another ("SET" and "SETS"): the toolkit puts in
// the longest that fits whatever their order, and "$SETS" stands for the
// second folder, not the first followed by "S". The check must read the
// file the toolkit will load: the toolkit is asked which it loads, and a
// broken text kernel there is refused while one in the other place is not.
TEST_F(KernelKinds, PathSymbolsArePutInAsTheToolkitPutsThem)
{
    const QString first = file("first");   // $SET
    const QString firstS = file("firstS"); // $SET followed by "S"
    const QString second = file("second"); // $SETS
    for (const QString& f : {first, firstS, second})
        ASSERT_TRUE(QDir().mkpath(f));
    const QByteArray sound = damagedkernels::readAll(shared(hayabusa::lsk));
    const QByteArray broken = "KPL/FK\n\\begindata\n= 5\n";
    auto writeMeta = [&](const QString& name, const char* symbols, const QString& setValue,
                         const QString& setsValue, const char* named) {
        const bool setFirst = std::strncmp(symbols, "( 'SET',", 8) == 0;
        const QByteArray values = "( " + textkernels::quoted(setFirst ? setValue : setsValue) + ",\n  " +
                                  textkernels::quoted(setFirst ? setsValue : setValue) + " )";
        return writeBytes(file(name), QByteArray("KPL/MK\n\\begindata\nPATH_VALUES = ") + values +
                                          "\nPATH_SYMBOLS = " + symbols + "\nKERNELS_TO_LOAD = ( '" + named +
                                          "' )\n\\begintext\n");
    };
    const QString inOrder = writeMeta("in order.tm", "( 'SET', 'SETS' )", first, second, "$SETS/k.tls");
    const QString reversed = writeMeta("reversed.tm", "( 'SETS', 'SET' )", first, second, "$SETS/k.tls");
    const QString shortOne = writeMeta("short.tm", "( 'SET', 'SETS' )", first, second, "$SET/k.tls");
    for (const QString& m : {inOrder, reversed, shortOne})
        ASSERT_FALSE(m.isEmpty());

    // Which file the toolkit loads, with sound files in every place.
    for (const QString& f : {first, firstS, second})
        ASSERT_FALSE(writeBytes(f + QStringLiteral("/k.tls"), sound).isEmpty());
    erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
    auto loadedBy = [](const QString& metaKernel) {
        kclear_c();
        furnsh_c(QFile::encodeName(metaKernel).constData());
        char name[512] = {};
        char type[32] = {};
        char source[512] = {};
        SpiceInt handle = 0;
        SpiceBoolean found = SPICEFALSE;
        kdata_c(1, "ALL", sizeof name, sizeof type, sizeof source, name, type, source, &handle, &found);
        reset_c();
        kclear_c();
        return found ? QFile::decodeName(name) : QString();
    };
    const QString chosenInOrder = loadedBy(inOrder);
    EXPECT_EQ(chosenInOrder, second + QStringLiteral("/k.tls"));
    EXPECT_EQ(loadedBy(reversed), chosenInOrder);
    EXPECT_EQ(loadedBy(shortOne), first + QStringLiteral("/k.tls"));

    // The file the toolkit loads broken, then the other two.
    ASSERT_FALSE(writeBytes(chosenInOrder, broken).isEmpty());
    QStringList paths{inOrder, reversed, shortOne};
    QVector<KernelVerdict> verdicts = KernelVetter().check(paths);
    ASSERT_EQ(verdicts.size(), 3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(verdicts[i].accepted);
        EXPECT_TRUE(verdicts[i].reason.startsWith(chosenInOrder + ", named by " + paths[i] + ": SPICE("))
            << verdicts[i].reason.toStdString();
    }
    EXPECT_TRUE(verdicts[2].accepted) << verdicts[2].reason.toStdString();

    ASSERT_FALSE(writeBytes(chosenInOrder, sound).isEmpty());
    ASSERT_FALSE(writeBytes(firstS + QStringLiteral("/k.tls"), broken).isEmpty());
    verdicts = KernelVetter().check(paths);
    ASSERT_EQ(verdicts.size(), 3);
    for (const KernelVerdict& v : verdicts)
        EXPECT_TRUE(v.accepted) << v.reason.toStdString();
}

// A meta-kernel that names itself by another road ("sub/../self.tm") would
// load itself for ever all the same.
TEST_F(KernelKinds, AMetaKernelNamingItselfThroughDotDotIsRefused)
{
    ASSERT_TRUE(QDir().mkpath(file("sub")));
    const QString self = meta("self.tm", dir, {"sub/../self.tm"});
    ASSERT_FALSE(self.isEmpty());
    expectVerdicts({{self, dir + "/sub/../self.tm, named by " + self +
                               ": it is a text kernel already being loaded, which would load it again for ever"}});
}

// The byte offset of a DSK's vertex in the file: where its three doubles,
// as the toolkit reads them, stand.
int vertexOffset(const QString& path, const QByteArray& bytes, SpiceInt vertex)
{
    SpiceInt handle = 0;
    SpiceDLADescr dla{};
    SpiceBoolean found = SPICEFALSE;
    dasopr_c(QFile::encodeName(path).constData(), &handle);
    dlabfs_c(handle, &dla, &found);
    SpiceDouble v[1][3] = {};
    SpiceInt n = 0;
    dskv02_c(handle, &dla, vertex, 1, &n, v);
    dascls_c(handle);
    if (failed_c() || n != 1)
        return -1;
    const QByteArray pattern(reinterpret_cast<const char*>(v[0]), sizeof v[0]);
    const int at = bytes.indexOf(pattern);
    return at >= 0 && bytes.indexOf(pattern, at + 1) < 0 ? at : -1;
}

// Where the list of plates of the fine voxels begins (its first entry: the
// count of the voxel that points at 1), found as the toolkit reads it.
int voxelPlateListOffset(const QString& path, const QByteArray& bytes)
{
    SpiceInt handle = 0;
    SpiceDLADescr dla{};
    SpiceBoolean found = SPICEFALSE;
    dasopr_c(QFile::encodeName(path).constData(), &handle);
    dlabfs_c(handle, &dla, &found);
    SpiceInt list[6] = {};
    SpiceInt n = 0;
    dski02_c(handle, &dla, 11, 0, 6, &n, list); // the toolkit's item code of that list
    dascls_c(handle);
    if (failed_c() || n != 6)
        return -1;
    const QByteArray pattern(reinterpret_cast<const char*>(list), sizeof list);
    const int at = bytes.indexOf(pattern);
    return at >= 0 && bytes.indexOf(pattern, at + 1) < 0 ? at : -1;
}

// One vertex of the Itokawa model out of place or no number: the shape
// model, the footprints and the database's own finer index would take it as
// it is (at 1e20 that index never finishes). Voxel lists naming plate 0 or
// a negative plate send the ray tracing outside the plates.
TEST_F(KernelKinds, DskVerticesOutsideTheirBoundsAndVoxelsNamingNoPlateAreRefused)
{
    erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
    const QString itokawa = shared(hayabusa::itokawaDsk);
    const QByteArray model = damagedkernels::readAll(itokawa);
    const int vertex = vertexOffset(itokawa, model, 100);
    ASSERT_GE(vertex, 0);
    auto withVertex = [&](const char* name, int component, double value) {
        QByteArray bytes = model;
        damagedkernels::putDouble(bytes, vertex + 8 * component, value);
        return writeBytes(file(name), bytes);
    };
    const QString phobos = shared(hayabusa::phobosDsk);
    const QByteArray phobosBytes = damagedkernels::readAll(phobos);
    const int list = voxelPlateListOffset(phobos, phobosBytes);
    ASSERT_GE(list, 0);
    auto withListedPlate = [&](const char* name, qint32 plate) {
        QByteArray bytes = phobosBytes;
        damagedkernels::putInt(bytes, list + 4, plate);
        return writeBytes(file(name), bytes);
    };

    expectVerdicts({
        {withVertex("far.bds", 0, 1e20), "vertex 100 lies outside the segment's vertex bounds"},
        {withVertex("nan.bds", 1, std::numeric_limits<double>::quiet_NaN()), "vertex 100 is not a finite number"},
        {withVertex("inf.bds", 2, -std::numeric_limits<double>::infinity()), "vertex 100 is not a finite number"},
        // Inside the bounds: another shape, but one the reads take.
        {withVertex("moved.bds", 0, 0.1), ""},
        {withListedPlate("plate zero.bds", 0), " lists plate 0 of 840", false},
        {withListedPlate("plate negative.bds", -3), " lists plate -3 of 840", false},
    });
}

// The Phobos model written again by the toolkit's own writers with one
// vertex moved: the file's bounds and index take the vertex in, so it is
// sound as a file, but at 1e20 km it is no body's shape (every ray through
// any index of it tries every plate, and the database window's Add images
// never finishes); 1,000 km out it is still a shape, if an odd one.
TEST_F(KernelKinds, ASoundlyWrittenModelReachingBeyondAnyBodyIsRefused)
{
    erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
    SpiceInt handle = 0;
    SpiceDLADescr dla{};
    SpiceBoolean found = SPICEFALSE;
    dasopr_c(QFile::encodeName(shared(hayabusa::phobosDsk)).constData(), &handle);
    dlabfs_c(handle, &dla, &found);
    SpiceInt nv = 0, np = 0;
    dskz02_c(handle, &dla, &nv, &np);
    std::vector<SpiceDouble> vertices(size_t(nv) * 3);
    std::vector<SpiceInt> plates(size_t(np) * 3);
    SpiceInt n = 0;
    dskv02_c(handle, &dla, 1, nv, &n, reinterpret_cast<SpiceDouble(*)[3]>(vertices.data()));
    dskp02_c(handle, &dla, 1, np, &n, reinterpret_cast<SpiceInt(*)[3]>(plates.data()));
    dascls_c(handle);
    ASSERT_FALSE(failed_c());

    auto writeWith = [&](const char* name, double x) {
        std::vector<SpiceDouble> moved = vertices;
        moved[0] = x;
        const auto v = reinterpret_cast<const SpiceDouble(*)[3]>(moved.data());
        const auto p = reinterpret_cast<const SpiceInt(*)[3]>(plates.data());
        const SpiceInt pointers = 200000, listed = 400000, intSize = 100007 + pointers + listed;
        std::vector<SpiceInt> work(size_t(listed) * 2);
        std::vector<SpiceInt> ints(static_cast<size_t>(intSize));
        SpiceDouble doubles[10] = {};
        // The finest voxels the toolkit's limits allow for this model.
        for (const double scale : {5.0, 50.0, 500.0, 5000.0}) {
            dskmi2_c(nv, v, np, p, scale, 4, listed, pointers, listed, SPICEFALSE, intSize,
                     reinterpret_cast<SpiceInt(*)[2]>(work.data()), doubles, ints.data());
            if (!failed_c())
                break;
            reset_c();
        }
        SpiceDouble corpar[10] = {};
        SpiceDouble low = 0, high = 0;
        dskrb2_c(nv, v, np, p, 1, corpar, &low, &high);
        const QString path = file(name);
        SpiceInt out = 0;
        dskopn_c(QFile::encodeName(path).constData(), "moved", 0, &out);
        dskw02_c(out, 401, 401, 2, "IAU_PHOBOS", 1, corpar, -pi_c(), pi_c(), -halfpi_c(), halfpi_c(), low, high, -1e10,
                 1e10, nv, v, np, p, doubles, ints.data());
        dskcls_c(out, SPICETRUE);
        const bool written = !failed_c();
        reset_c();
        return written ? path : QString();
    };
    const QString far = writeWith("far.bds", 1e20);
    const QString odd = writeWith("odd.bds", 1000);
    ASSERT_FALSE(far.isEmpty() || odd.isEmpty());
    expectVerdicts({{far, "its vertex bounds in x (", false}, {far, " to 1e+20 km) reach beyond any body", false},
                    {odd, ""}});
}

} // namespace
