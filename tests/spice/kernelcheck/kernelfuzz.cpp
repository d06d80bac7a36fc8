// kernelfuzz COUNT SEED FOLDER [CHECK]: makes COUNT copies of the shared SPK, CK
// and DSK files, each with one to three of its header, summary or segment
// directory words changed, passes them through the kernel check, and makes
// the application's later reads (kernellaterreads) of every copy the check
// accepts. Prints the counts, lists in FOLDER/died.txt each accepted copy
// whose reads then aborted, crashed or hung (the copies stay in FOLDER), and
// exits 1 when there was any. CHECK names another kernel check program to
// try, e.g. an older build of it.
#include "kernelvetter.h"
#include "kernelreads.h"
#include "spicetoolkit.h"

#include "../../support/damagedkernels.h"
#include "../../support/hayabusadata.h"
#include "../../support/laterreads.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

namespace {

using damagedkernels::intAt;

enum class Kind { Int, Double };

struct Word
{
    int offset; // in bytes
    Kind kind;
    const char* what;
};

struct Source
{
    const char* path; // under the shared data folder
    const char* suffix;
    QByteArray bytes;
    std::vector<Word> words;
};

double doubleAt(const QByteArray& b, int offset)
{
    double value = 0;
    std::memcpy(&value, b.constData() + offset, sizeof value);
    return value;
}

// A DAF's file record, every summary record's control words, every
// summary, and the last four words of every segment (where the segment
// types keep their record directories and counts).
void dafWords(Source& s)
{
    const QByteArray& b = s.bytes;
    for (int offset : {8, 12, 76, 80, 84})
        s.words.push_back({offset, Kind::Int, "file record"});
    const SpiceInt nd = intAt(b, 8), ni = intAt(b, 12);
    const int summaryBytes = 8 * (nd + (ni + 1) / 2);
    for (double record = intAt(b, 76); record > 0 && (record - 1) * 1024 < b.size();) {
        const int at = int(record - 1) * 1024;
        for (int k = 0; k < 3; ++k)
            s.words.push_back({at + 8 * k, Kind::Double, "summary record"});
        const int count = int(doubleAt(b, at + 16));
        for (int i = 0; i < count; ++i) {
            const int summary = at + 24 + i * summaryBytes;
            for (int k = 0; k < nd; ++k)
                s.words.push_back({summary + 8 * k, Kind::Double, "summary"});
            for (int k = 0; k < ni; ++k)
                s.words.push_back({summary + 8 * nd + 4 * k, Kind::Int, "summary"});
            const SpiceInt end = intAt(b, summary + 8 * nd + 4 * (ni - 1));
            for (int k = 0; k < 4; ++k)
                s.words.push_back({(end - 1 - k) * 8, Kind::Double, "segment directory"});
        }
        const double next = doubleAt(b, at);
        record = next == record ? 0 : next;
    }
}

// A DSK's file record, its directory record, the DLA words before the
// segment, and the segment's integer and double headers.
void dskWords(Source& s, const QString& path)
{
    const QByteArray& b = s.bytes;
    for (int offset = 68; offset < 88; offset += 4)
        s.words.push_back({offset, Kind::Int, "file record"});
    const int directory = (2 + intAt(b, 68) + intAt(b, 76) - 1) * 1024;
    for (int k = 0; k < 12; ++k)
        s.words.push_back({directory + 4 * k, Kind::Int, "directory record"});
    const kernelreads::DskSegment dsk = kernelreads::openDsk(QFile::encodeName(path).constData());
    if (dsk.opened)
        dascls_c(dsk.handle);
    reset_c();
    if (!dsk.found)
        return;
    for (int address = 1; address <= dsk.descriptor.ibase + 12; ++address) {
        const int offset = damagedkernels::dasOffset(b, 3, address);
        if (offset >= 0)
            s.words.push_back({offset, Kind::Int, address <= dsk.descriptor.ibase ? "segment list" : "segment header"});
    }
    for (int address = dsk.descriptor.dbase + 1; address <= dsk.descriptor.dbase + 34; ++address) {
        const int offset = damagedkernels::dasOffset(b, 2, address);
        if (offset >= 0)
            s.words.push_back({offset, Kind::Double, "segment header"});
    }
}

// A new value for the word: a near or far number, its sign turned, zero,
// a power of two, or for a double NaN or infinity.
void mutate(QByteArray& b, const Word& w, std::mt19937& random)
{
    std::uniform_int_distribution<int> choice(0, 9);
    const int how = choice(random);
    if (w.kind == Kind::Int) {
        const qint32 old = intAt(b, w.offset);
        const qint32 values[] = {old + 1, old - 1, 0, -old, old * 2, old + 1000, 1 << (random() % 31),
                                 std::numeric_limits<qint32>::max(), qint32(random()), old / 2};
        damagedkernels::putInt(b, w.offset, values[how]);
    } else {
        const double old = doubleAt(b, w.offset);
        const double values[] = {old + 1,
                                 old - 1,
                                 0,
                                 -old,
                                 old * 2,
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::ldexp(1.0, int(random() % 64)),
                                 std::numeric_limits<double>::infinity(),
                                 double(random() % 4096),
                                 old / 2};
        damagedkernels::putDouble(b, w.offset, values[how]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: kernelfuzz COUNT SEED FOLDER [CHECK]\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    std::mt19937 random(unsigned(std::atoi(argv[2])));
    const QString folder = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(folder);
    erract_c("SET", 0, const_cast<SpiceChar*>("RETURN"));
    errprt_c("SET", 0, const_cast<SpiceChar*>("NONE"));

    std::vector<Source> sources{{hayabusa::amicaSpk1, "bsp", {}, {}}, {hayabusa::nirsSpk0, "bsp", {}, {}},
                                {hayabusa::de405s, "bsp", {}, {}},    {hayabusa::amicaCk0, "bc", {}, {}},
                                {hayabusa::nirsCk0, "bc", {}, {}},    {hayabusa::phobosDsk, "bds", {}, {}},
                                {hayabusa::itokawaDsk, "bds", {}, {}}};
    for (Source& s : sources) {
        const QString path = damagedkernels::shared(s.path);
        s.bytes = damagedkernels::readAll(path);
        if (std::strcmp(s.suffix, "bds") == 0)
            dskWords(s, path);
        else
            dafWords(s);
        std::printf("%s: %zu words to change\n", s.path, s.words.size());
    }

    QElapsedTimer clock;
    clock.start();
    QStringList paths;
    QStringList recipes;
    for (int i = 0; i < count; ++i) {
        const Source& s = sources[size_t(i) % sources.size()];
        QByteArray bytes = s.bytes;
        QString recipe = QString::fromLatin1(s.path);
        const int changes = 1 + int(random() % 3);
        for (int k = 0; k < changes; ++k) {
            const Word& w = s.words[random() % s.words.size()];
            mutate(bytes, w, random);
            recipe += QStringLiteral(" | %1 at byte %2").arg(QLatin1String(w.what)).arg(w.offset);
        }
        const QString path =
            QStringLiteral("%1/fuzz-%2.%3").arg(folder).arg(i, 5, 10, QLatin1Char('0')).arg(QLatin1String(s.suffix));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
        paths << path;
        recipes << recipe;
    }

    const KernelVetter vetter(argc == 5 ? QString::fromLocal8Bit(argv[4]) : KernelVetter::defaultProgram());
    const QVector<KernelVerdict> verdicts = vetter.check(paths);
    const qint64 checkMs = clock.elapsed();
    std::vector<int> accepted;
    for (int i = 0; i < paths.size(); ++i) {
        if (verdicts[i].accepted)
            accepted.push_back(i);
    }

    std::atomic<size_t> next{0};
    std::mutex lock;
    QStringList died;
    auto work = [&]() {
        for (size_t k = next++; k < accepted.size(); k = next++) {
            const int i = accepted[k];
            const QString how = laterreads::howTheyDied(paths[i], 20).simplified();
            if (!how.isEmpty()) {
                std::lock_guard<std::mutex> hold(lock);
                died << paths[i] + QStringLiteral(" (") + recipes[i] + QStringLiteral("): ") + how;
            }
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back(work);
    for (std::thread& t : workers)
        t.join();

    QFile list(folder + QStringLiteral("/died.txt"));
    if (list.open(QIODevice::WriteOnly | QIODevice::Text))
        QTextStream(&list) << died.join(QLatin1Char('\n')) << '\n';
    std::printf("files made %d, refused %d, accepted %zu, accepted then died %d; check %.1f s, all %.1f s\n",
                count, count - int(accepted.size()), accepted.size(), died.size(), checkMs / 1000.0,
                clock.elapsed() / 1000.0);
    for (const QString& line : died)
        std::printf("died: %s\n", qPrintable(line));
    return died.isEmpty() ? 0 : 1;
}
