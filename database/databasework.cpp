#include "databasework.h"

#include "kernelpoolhold.h"
#include "kernelvetter.h"

#include <QFileInfo>
#include <QProgressDialog>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QWidget>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Pieces sized to take some 10 to 25 ms each on the 49k-plate Itokawa model
// with a thousand half-body images recorded, on a loaded machine.
constexpr int scanPiece = 800;   // plates tested per piece of a coverage
constexpr int writePiece = 25;   // plate lists rewritten per piece
constexpr int readPiece = 150;   // plate rows read per piece of the map
constexpr int makePiece = 1500;  // plate rows written per piece of a Make

// Progress of one image: its coverage is the first half, its lists the second.
constexpr int perImage = 1000;

QString fileNamePart(const QString& path) { return QFileInfo(path).fileName(); }

} // namespace

QString dskFileFault(const QString& path)
{
    if (!QFileInfo::exists(path))
        return QString();
    const KernelVerdict verdict = KernelVetter().check(path);
    return verdict.accepted ? QString()
                            : QStringLiteral("the DSK file %1 cannot be read: %2").arg(path, verdict.reason);
}

DatabaseWork::~DatabaseWork() = default;

// ---------------------------------------------------------------------------

namespace {

// The three calls of SQLite's C interface a commit apart needs, from the
// library the Qt driver itself loaded (its soname); none when that library
// is not loaded (a driver with SQLite built in), and the commit then runs on
// the GUI thread.
struct SqliteCalls
{
    int (*exec)(void*, const char*, void*, void*, char**) = nullptr;
    void (*free)(void*) = nullptr;
    int (*threadsafe)() = nullptr;
};

const SqliteCalls* sqliteCalls()
{
    static const SqliteCalls calls = [] {
        SqliteCalls c;
        void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            return c;
        c.exec = reinterpret_cast<decltype(c.exec)>(dlsym(library, "sqlite3_exec"));
        c.free = reinterpret_cast<decltype(c.free)>(dlsym(library, "sqlite3_free"));
        c.threadsafe = reinterpret_cast<decltype(c.threadsafe)>(dlsym(library, "sqlite3_threadsafe"));
        return c;
    }();
    return calls.exec && calls.free && calls.threadsafe && calls.threadsafe() != 0 ? &calls : nullptr;
}

// The connection's sqlite3 handle; null when the driver is no SQLite one.
void* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<void* const*>(handle.data());
}

} // namespace

struct WorkTransaction::Apart
{
    std::thread thread;
    std::atomic<bool> done{false};
    int result = 0;
    QString error;
};

WorkTransaction::WorkTransaction(QSqlDatabase db) : m_db(db) {}

WorkTransaction::~WorkTransaction()
{
    if (m_apart && m_apart->thread.joinable())
        m_apart->thread.join();
    if (m_open)
        m_db.rollback();
}

bool WorkTransaction::begin(QString* error)
{
    if (m_db.transaction()) {
        m_open = true;
        return true;
    }
    if (error)
        *error = QStringLiteral("a transaction cannot be started: %1").arg(m_db.lastError().text().trimmed());
    return false;
}

bool WorkTransaction::commit(QString* error)
{
    if (!m_open)
        return true;
    m_open = false;
    if (m_db.commit())
        return true;
    const QString why = m_db.lastError().text().trimmed();
    m_db.rollback();
    if (error)
        *error = QStringLiteral("the changes cannot be committed: %1").arg(why);
    return false;
}

void WorkTransaction::commitApart()
{
    const SqliteCalls* calls = sqliteCalls();
    void* handle = sqliteHandle(m_db);
    m_apart.reset(new Apart);
    if (!m_open || !calls || !handle) {
        // Here, then, and at once.
        if (!commit(&m_apart->error))
            m_apart->result = 1;
        m_apart->done = true;
        return;
    }
    Apart* apart = m_apart.get();
    apart->thread = std::thread([apart, calls, handle] {
        char* message = nullptr;
        apart->result = calls->exec(handle, "COMMIT", nullptr, nullptr, &message);
        if (message) {
            apart->error = QString::fromUtf8(message);
            calls->free(message);
        }
        apart->done = true;
    });
}

bool WorkTransaction::committing() const { return m_apart && !m_apart->done; }

bool WorkTransaction::finishCommit(QString* error)
{
    if (!m_apart)
        return commit(error);
    if (m_apart->thread.joinable())
        m_apart->thread.join();
    const bool wentThrough = m_apart->result == 0;
    const QString why = m_apart->error;
    m_apart.reset();
    if (!m_open) {
        // Committed here by commit(), which said why when it failed.
        if (!wentThrough && error)
            *error = why;
        return wentThrough;
    }
    m_open = false;
    if (wentThrough)
        return true;
    // A commit that did not go through (another connection reading, say)
    // leaves the transaction open: it is undone.
    m_db.rollback();
    if (error)
        *error = QStringLiteral("the changes cannot be committed: %1").arg(why.trimmed());
    return false;
}

// ---------------------------------------------------------------------------

AddImagesWork::AddImagesWork(QSqlDatabase db, const QString& project, const QStringList& images,
                             const QString& shapePath, const ObservationSetup& setup, const PlateImageMap* map)
    : m_db(db), m_project(project), m_images(images), m_shapePath(shapePath), m_setup(setup), m_transaction(db),
      m_poolGeneration(kernelPoolGeneration())
{
    if (map) {
        m_hasMap = true;
        m_map = *map;
    }
}

AddImagesWork::~AddImagesWork()
{
    // Statements go before the transaction they run in is rolled back.
    m_recorder.reset();
    m_scan.reset();
}

void AddImagesWork::skip(const QString& why)
{
    m_skipped << why;
    m_scan.reset();
    m_recorder.reset();
    m_phase = Phase::NextImage;
}

void AddImagesWork::stopOnPoolChange()
{
    for (int k = m_index; k < m_images.size(); ++k)
        m_skipped << QObject::tr("%1: not added: the loaded kernels changed while the images were added")
                         .arg(m_images.at(k));
    m_scan.reset();
    m_index = int(m_images.size());
    m_phase = Phase::Commit;
}

bool AddImagesWork::savepoint(const char* statement)
{
    QSqlQuery query(m_db);
    return query.exec(QString::fromLatin1(statement));
}

bool AddImagesWork::advance()
{
    switch (m_phase) {
    // Without the shape no image can be placed on it: nothing is recorded.
    case Phase::CheckShape:
        m_error = dskFileFault(m_shapePath);
        m_phase = m_error.isEmpty() ? Phase::ReadShape : Phase::Ended;
        return m_error.isEmpty();

    case Phase::ReadShape:
        // Read with the file's index first: the finer one is a piece of its own.
        m_shape.reset(new DskShape(m_shapePath, DskShape::Index::AsFiled));
        // An unreadable model is refused with its reason; images of another
        // body than the loaded target's would cover nothing of it.
        if (!shapeModelsTarget(*m_shape, m_setup.targetName, &m_error)) {
            m_phase = Phase::Ended;
            return false;
        }
        m_phase = Phase::IndexShape;
        return true;

    case Phase::IndexShape:
        m_shape->useFinerIndex();
        m_phase = Phase::Begin;
        return true;

    case Phase::Begin:
        if (!m_transaction.begin(&m_error)) {
            m_phase = Phase::Ended;
            return false;
        }
        m_phase = Phase::NextImage;
        return true;

    case Phase::NextImage: {
        if (++m_index >= m_images.size()) {
            m_phase = Phase::Commit;
            return true;
        }
        const QString& image = m_images.at(m_index);
        QString why;
        // Refused images are refused before their coverage is computed.
        if (!ObservationStore(m_db).canRecordImage(m_project, image, &why) || !readImageUtc(image, &m_time, &why)) {
            skip(why);
            return true;
        }
        m_times << m_time;
        m_scan.reset(new CoverageScan(*m_shape, m_time, m_setup, image));
        m_phase = Phase::Scan;
        return true;
    }

    case Phase::Scan:
        if (!m_scan->atEnd())
            m_scan->scanSome(scanPiece);
        if (!m_scan->atEnd())
            return true;
        // The spacecraft and the instrument were placed with the pool as it
        // stands now, perhaps not as it stood at the click.
        if (kernelPoolGeneration() != m_poolGeneration) {
            stopOnPoolChange();
            return true;
        }
        {
            const ImageCoverage coverage = m_scan->result();
            if (!coverage.ok) {
                skip(coverage.error);
                return true;
            }
            m_plates = coverage.plates;
        }
        m_scan.reset();
        // An image whose write fails leaves no trace, and the others still go in.
        if (!savepoint("SAVEPOINT image")) {
            skip(QStringLiteral("%1: %2").arg(m_images.at(m_index), m_db.lastError().text().trimmed()));
            return true;
        }
        m_recorder.reset(new ImageRecorder(m_db, m_project, m_images.at(m_index), m_time, m_plates));
        {
            QString why;
            if (!m_recorder->start(&why)) {
                m_recorder.reset();
                savepoint("ROLLBACK TO image");
                savepoint("RELEASE image");
                skip(why);
                return true;
            }
        }
        m_phase = Phase::Record;
        return true;

    case Phase::Record: {
        QString why;
        if (!m_recorder->writeSome(writePiece, &why)) {
            m_recorder.reset();
            savepoint("ROLLBACK TO image");
            savepoint("RELEASE image");
            skip(why);
            return true;
        }
        if (!m_recorder->atEnd())
            return true;
        m_recorder.reset();
        savepoint("RELEASE image");
        ++m_recorded;
        m_lastPlateList = ObservationStore::plateListText(m_plates);
        if (m_hasMap)
            m_map.addImage(m_images.at(m_index), m_plates);
        m_phase = Phase::NextImage;
        return true;
    }

    case Phase::Commit:
        m_transaction.commitApart();
        m_phase = Phase::Committing;
        return true;

    case Phase::Committing:
        if (m_transaction.committing())
            return true;
        m_transaction.finishCommit(&m_error);
        m_phase = Phase::Ended;
        return false;

    case Phase::Ended:
        return false;
    }
    return false;
}

int AddImagesWork::total() const { return std::max(1, int(m_images.size())) * perImage; }

int AddImagesWork::done() const
{
    if (m_phase == Phase::Ended || m_phase == Phase::Commit || m_phase == Phase::Committing)
        return total();
    // Between two images the last one is finished: counting it as begun
    // would take the bar back.
    const int image = std::max(m_phase == Phase::NextImage ? m_index + 1 : m_index, 0);
    int within = 0;
    if (m_phase == Phase::Scan && m_scan && m_scan->plateCount() > 0)
        within = int(qint64(perImage / 2) * m_scan->scanned() / m_scan->plateCount());
    else if (m_phase == Phase::Record && m_recorder)
        within = perImage / 2
                 + (m_recorder->plateCount() > 0
                        ? int(qint64(perImage / 2) * m_recorder->written() / m_recorder->plateCount())
                        : 0);
    return std::min(total(), image * perImage + within);
}

QString AddImagesWork::stage() const
{
    if (m_phase == Phase::CheckShape || m_phase == Phase::ReadShape || m_phase == Phase::IndexShape)
        return QObject::tr("Reading the shape model %1...").arg(fileNamePart(m_shapePath));
    if (m_phase == Phase::Commit || m_phase == Phase::Committing || m_phase == Phase::Ended)
        return QObject::tr("Writing the images to the database...");
    const int image = std::max(m_index, 0);
    const QString name = fileNamePart(m_images.value(image));
    const QString doing = m_phase == Phase::Record ? QObject::tr("recording its plates")
                                                   : QObject::tr("finding the plates it shows");
    return QObject::tr("Image %1 of %2: %3\n%4").arg(image + 1).arg(m_images.size()).arg(name, doing);
}

// ---------------------------------------------------------------------------

MapReadWork::MapReadWork(QSqlDatabase db, const QString& project) : m_db(db), m_project(project), m_reader(db, project)
{
}

bool MapReadWork::advance()
{
    if (!m_started) {
        m_started = true;
        // Read before the rows: a change committed after this is seen by
        // the next pick's check, and none before it is missed.
        m_version = ObservationStore(m_db).dataVersion();
        return m_reader.start(&m_error);
    }
    if (m_reader.atEnd())
        return false;
    if (!m_reader.readSome(readPiece, &m_error))
        return false;
    return !m_reader.atEnd();
}

QString MapReadWork::stage() const
{
    return QObject::tr("Reading which images cover each plate of \"%1\"...").arg(m_project);
}

// ---------------------------------------------------------------------------

MakeProjectWork::MakeProjectWork(QSqlDatabase db, const ProjectRecord& project, std::unique_ptr<DskShape> shape)
    : m_shape(std::move(shape)), m_writer(db, project, *m_shape), m_transaction(db), m_plates(m_shape->plateCount())
{
}

MakeProjectWork::~MakeProjectWork() = default;

bool MakeProjectWork::advance()
{
    if (!m_started) {
        m_started = true;
        return m_transaction.begin(&m_error) && m_writer.start(&m_error);
    }
    if (!m_writer.atEnd()) {
        if (!m_writer.writeSome(makePiece, &m_error))
            return false;
        return true;
    }
    if (!m_committed) {
        m_committed = true;
        m_transaction.commitApart();
        return true;
    }
    if (m_transaction.committing())
        return true;
    m_transaction.finishCommit(&m_error);
    return false;
}

QString MakeProjectWork::stage() const { return QObject::tr("Writing the plates of the new project..."); }

// ---------------------------------------------------------------------------

DatabaseWorkRunner::DatabaseWorkRunner(QWidget* window) : QObject(window), m_window(window)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &DatabaseWorkRunner::runSlice);
}

DatabaseWorkRunner::~DatabaseWorkRunner()
{
    m_timer.stop();
    delete m_dialog;
}

bool DatabaseWorkRunner::start(std::unique_ptr<DatabaseWork> work, const QString& title)
{
    if (m_work || !work)
        return false;
    m_work = std::move(work);
    m_uncancellable = false;
    m_clock.start();
    delete m_dialog;
    m_dialog = new QProgressDialog(m_window);
    m_dialog->setWindowTitle(title);
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    // Not modal: a modal dialog runs the event loop inside setValue(), in
    // the middle of a piece. The window's controls are disabled instead.
    m_dialog->setWindowModality(Qt::NonModal);
    m_dialog->setMinimumDuration(dialogDelayMs);
    m_dialog->setRange(0, std::max(1, m_work->total()));
    m_dialog->setValue(0);
    m_dialog->hide();
    connect(m_dialog, &QProgressDialog::canceled, this, &DatabaseWorkRunner::cancel);
    m_timer.start();
    return true;
}

void DatabaseWorkRunner::cancel()
{
    // Once its commit has begun the work goes on to its end.
    if (!m_work || !m_work->cancellable())
        return;
    m_timer.stop();
    // Dropping the work rolls back what it wrote.
    m_work.reset();
    if (m_dialog)
        m_dialog->deleteLater();
    emit cancelled();
}

void DatabaseWorkRunner::stop()
{
    if (m_work && m_work->cancellable()) {
        cancel();
        return;
    }
    while (m_work) {
        if (m_work->waiting())
            std::this_thread::sleep_for(std::chrono::milliseconds(waitPollMs));
        runNow();
    }
}

void DatabaseWorkRunner::runNow()
{
    m_timer.stop();
    runSlice();
}

void DatabaseWorkRunner::showProgress()
{
    if (!m_dialog || !m_work)
        return;
    m_dialog->setLabelText(m_work->stage());
    // What can no longer be undone offers no Cancel.
    if (!m_work->cancellable() && !m_uncancellable) {
        m_uncancellable = true;
        m_dialog->setCancelButton(nullptr);
    }
    m_dialog->setMaximum(std::max(1, m_work->total()));
    m_dialog->setValue(std::min(m_work->done(), m_dialog->maximum()));
    if (!m_dialog->isVisible() && m_clock.elapsed() >= dialogDelayMs)
        m_dialog->show();
}

void DatabaseWorkRunner::runSlice()
{
    if (!m_work)
        return;
    QElapsedTimer slice;
    slice.start();
    bool more = true;
    do
        more = m_work->advance();
    while (more && slice.elapsed() < sliceMs && !m_work->waiting());
    if (more) {
        showProgress();
        // Waiting, the slices only look: a few a second do.
        m_timer.start(m_work->waiting() ? waitPollMs : 0);
        return;
    }
    std::unique_ptr<DatabaseWork> ended = std::move(m_work);
    if (m_dialog)
        m_dialog->deleteLater();
    emit finished(ended.get());
}
