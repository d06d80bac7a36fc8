#include "databasework.h"

#include "kernelpoolhold.h"
#include "kernelvetter.h"

#include <QCoreApplication>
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
#include <utility>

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

// The calls of SQLite's C interface the work needs beside Qt's, from the
// library the Qt driver itself loaded (its soname); none when that library
// is not loaded (a driver with SQLite built in): the commit then runs on the
// GUI thread, and the connection's state is taken on trust.
struct SqliteCalls
{
    int (*exec)(void*, const char*, void*, void*, char**) = nullptr;
    void (*free)(void*) = nullptr;
    int (*threadsafe)() = nullptr;
    int (*autocommit)(void*) = nullptr;
    int (*errcode)(void*) = nullptr;
};

constexpr int sqliteOk = 0;
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;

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
        c.autocommit = reinterpret_cast<decltype(c.autocommit)>(dlsym(library, "sqlite3_get_autocommit"));
        c.errcode = reinterpret_cast<decltype(c.errcode)>(dlsym(library, "sqlite3_errcode"));
        return c;
    }();
    return calls.exec && calls.free && calls.threadsafe && calls.autocommit && calls.errcode
                   && calls.threadsafe() != 0
               ? &calls
               : nullptr;
}

// The connection's sqlite3 handle; null when the driver is no SQLite one.
void* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<void* const*>(handle.data());
}

// Runs `sql` on the handle; SQLite's result code, its message in `message`.
int execOn(const SqliteCalls* calls, void* handle, const char* sql, QString* message)
{
    char* text = nullptr;
    const int result = calls->exec(handle, sql, nullptr, nullptr, &text);
    if (text) {
        if (message)
            *message = QString::fromUtf8(text);
        calls->free(text);
    }
    return result;
}

// How often a commit that waits for another program tries again.
constexpr int commitRetryMs = 20;

} // namespace

bool sqliteInTransaction(const QSqlDatabase& db)
{
    const SqliteCalls* calls = sqliteCalls();
    void* handle = sqliteHandle(db);
    return !calls || !handle || calls->autocommit(handle) == 0;
}

bool sqliteFileBusy(const QSqlDatabase& db)
{
    const SqliteCalls* calls = sqliteCalls();
    void* handle = sqliteHandle(db);
    if (!calls || !handle)
        return false;
    const int code = calls->errcode(handle) & 0xff;
    return code == sqliteBusy || code == sqliteLocked;
}

QString fileBusyWaitText()
{
    return QObject::tr("Waiting for another program to finish with the database file...");
}

struct WorkTransaction::Apart
{
    enum class Outcome { Committed, Failed, RolledBack };
    std::thread thread;
    std::atomic<bool> done{false};
    std::atomic<bool> waits{false};
    std::atomic<bool> abandon{false};
    Outcome outcome = Outcome::Failed;
    QString error;
};

WorkTransaction::WorkTransaction(QSqlDatabase db) : m_db(db) {}

WorkTransaction::~WorkTransaction()
{
    if (m_apart && m_apart->thread.joinable())
        m_apart->thread.join();
    if (m_open && sqliteInTransaction(m_db))
        m_db.rollback();
}

WorkTransaction::Begin WorkTransaction::begin(QString* error)
{
    // The write lock up front: a deferred transaction that has read cannot
    // wait for a writer without a deadlock, and SQLite then refuses it.
    QSqlQuery query(m_db);
    if (query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        m_open = true;
        return Begin::Begun;
    }
    if (sqliteFileBusy(m_db))
        return Begin::Busy;
    if (error)
        *error = QStringLiteral("a transaction cannot be started: %1").arg(query.lastError().text().trimmed());
    return Begin::Failed;
}

bool WorkTransaction::isOpen()
{
    if (m_open && !sqliteInTransaction(m_db))
        m_open = false;
    return m_open;
}

bool WorkTransaction::commit(QString* error)
{
    if (!m_open)
        return true;
    if (!isOpen()) {
        if (error)
            *error = QStringLiteral("the changes cannot be committed: SQLite rolled them back");
        return false;
    }
    m_open = false;
    if (m_db.commit())
        return true;
    const QString why = m_db.lastError().text().trimmed();
    if (sqliteInTransaction(m_db))
        m_db.rollback();
    if (error)
        *error = QStringLiteral("the changes cannot be committed: %1").arg(why);
    return false;
}

void WorkTransaction::runApart(bool commit)
{
    const SqliteCalls* calls = sqliteCalls();
    void* handle = sqliteHandle(m_db);
    Apart* apart = m_apart.get();
    apart->thread = std::thread([apart, calls, handle, commit] {
        QString message;
        if (commit && !apart->abandon) {
            int result = execOn(calls, handle, "COMMIT", &message);
            // A reader of another program keeps the commit waiting; the
            // transaction stays open meanwhile, and SQLite lets it try again.
            while (result == sqliteBusy && !apart->abandon) {
                apart->waits = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(commitRetryMs));
                result = execOn(calls, handle, "COMMIT", &message);
            }
            apart->waits = false;
            if (result == sqliteOk) {
                apart->outcome = Apart::Outcome::Committed;
                apart->done = true;
                return;
            }
            if (!apart->abandon)
                apart->error = QStringLiteral("the changes cannot be committed: %1").arg(message.trimmed());
        }
        if (calls->autocommit(handle) == 0)
            execOn(calls, handle, "ROLLBACK", nullptr);
        apart->outcome = apart->abandon ? Apart::Outcome::RolledBack : Apart::Outcome::Failed;
        apart->done = true;
    });
}

void WorkTransaction::commitApart()
{
    m_apart.reset(new Apart);
    if (!isOpen() || !sqliteCalls() || !sqliteHandle(m_db)) {
        // Here, then, and at once.
        m_apart->outcome = commit(&m_apart->error) ? Apart::Outcome::Committed : Apart::Outcome::Failed;
        m_apart->done = true;
        return;
    }
    runApart(true);
}

bool WorkTransaction::committing() const { return m_apart && !m_apart->done; }

bool WorkTransaction::commitWaits() const { return m_apart && m_apart->waits; }

bool WorkTransaction::finishCommit(QString* error)
{
    if (!m_apart)
        return commit(error);
    if (m_apart->thread.joinable())
        m_apart->thread.join();
    m_open = false;
    const bool wentThrough = m_apart->outcome == Apart::Outcome::Committed;
    if (!wentThrough && error)
        *error = m_apart->error;
    return wentThrough;
}

void WorkTransaction::rollbackApart()
{
    if (m_apart && !m_apart->done) {
        // A commit under way: one that waits rolls back instead.
        m_apart->abandon = true;
        return;
    }
    if (!isOpen())
        return;
    m_apart.reset(new Apart);
    m_apart->abandon = true;
    if (!sqliteCalls() || !sqliteHandle(m_db)) {
        m_db.rollback();
        m_open = false;
        m_apart->outcome = Apart::Outcome::RolledBack;
        m_apart->done = true;
        return;
    }
    m_open = false;
    runApart(false);
}

bool WorkTransaction::apartRunning() const { return m_apart && !m_apart->done; }

bool WorkTransaction::committedApart() const
{
    return m_apart && m_apart->done && m_apart->outcome == Apart::Outcome::Committed;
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

bool AddImagesWork::waiting() const
{
    return m_phase == Phase::Committing || m_phase == Phase::Failing || (m_phase == Phase::Begin && m_lockWaited);
}

bool AddImagesWork::cancellable() const
{
    if (m_phase == Phase::Committing)
        return m_transaction.commitWaits();
    return m_phase != Phase::Failing && m_phase != Phase::Ended;
}

void AddImagesWork::drop()
{
    // The connection is the rollback's alone while it runs apart.
    m_recorder.reset();
    m_scan.reset();
    m_transaction.rollbackApart();
}

void AddImagesWork::skip(const QString& why)
{
    m_skipped << why;
    m_scan.reset();
    m_recorder.reset();
}

void AddImagesWork::stopOnPoolChange()
{
    for (int k = m_index; k < m_images.size(); ++k)
        m_skipped << QObject::tr("%1: not added: the loaded kernels changed while the images were added")
                         .arg(m_images.at(k));
    m_scan.reset();
    m_index = int(m_images.size());
    // Those found before the change are written as usual.
    m_phase = Phase::Begin;
}

bool AddImagesWork::savepoint(const char* statement)
{
    QSqlQuery query(m_db);
    return query.exec(QString::fromLatin1(statement));
}

void AddImagesWork::fail(const QString& why)
{
    m_recorder.reset();
    m_scan.reset();
    // Nothing of the run stays in the file, so no image is named apart.
    m_skipped.clear();
    m_recorded = 0;
    m_error = why;
    m_transaction.rollbackApart();
    m_phase = Phase::Failing;
}

void AddImagesWork::undoImage(const QString& why)
{
    m_recorder.reset();
    // After SQLITE_FULL or an I/O error SQLite may have rolled back the
    // whole transaction: every later statement would then be written on its
    // own, outside any transaction.
    if (!m_transaction.isOpen()) {
        fail(why);
        return;
    }
    if (!savepoint("ROLLBACK TO image") || !savepoint("RELEASE image") || !m_transaction.isOpen()) {
        fail(QStringLiteral("%1; %2 cannot be undone on its own: %3")
                 .arg(why, m_found.at(m_writing).path, m_db.lastError().text().trimmed()));
        return;
    }
    skip(why);
    m_phase = Phase::NextWrite;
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
        m_phase = Phase::NextImage;
        return true;

    case Phase::NextImage: {
        if (++m_index >= m_images.size()) {
            m_phase = Phase::Begin;
            return true;
        }
        const QString& image = m_images.at(m_index);
        QString why;
        if (!readImageUtc(image, &m_time, &why)) {
            skip(why);
            return true;
        }
        // Refused images are refused before their coverage is computed.
        // While another program holds the file the question waits for the
        // write lock, under which every image is asked again anyway.
        if (!ObservationStore(m_db).canRecordImage(m_project, image, &why) && !sqliteFileBusy(m_db)) {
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
            m_scan.reset();
            if (!coverage.ok)
                skip(coverage.error);
            else
                m_found.append({m_images.at(m_index), m_time, coverage.plates});
        }
        m_phase = Phase::NextImage;
        return true;

    case Phase::Begin:
        switch (m_transaction.begin(&m_error)) {
        case WorkTransaction::Begin::Begun:
            m_lockWaited = false;
            m_phase = Phase::NextWrite;
            return true;
        case WorkTransaction::Begin::Busy:
            // Another program writes: tried again on the timer.
            m_lockWaited = true;
            return true;
        case WorkTransaction::Begin::Failed:
            m_phase = Phase::Ended;
            return false;
        }
        return false;

    case Phase::NextWrite: {
        if (++m_writing >= m_found.size()) {
            m_phase = Phase::Commit;
            return true;
        }
        const Found& image = m_found.at(m_writing);
        QString why;
        // Asked again under the lock: another program may have recorded the
        // file since, or an earlier entry of this run named it too. An image
        // whose write fails leaves no trace, and the others still go in.
        if (!ObservationStore(m_db).canRecordImage(m_project, image.path, &why) || !savepoint("SAVEPOINT image")) {
            if (why.isEmpty())
                why = QStringLiteral("%1: %2").arg(image.path, m_db.lastError().text().trimmed());
            // A refusal may come of a failed read that SQLite answered by
            // rolling the whole transaction back.
            if (!m_transaction.isOpen())
                fail(why);
            else
                skip(why);
            return true;
        }
        m_recorder.reset(new ImageRecorder(m_db, m_project, image.path, image.time, image.plates));
        if (!m_recorder->start(&why)) {
            undoImage(why);
            return true;
        }
        m_phase = Phase::Record;
        return true;
    }

    case Phase::Record: {
        QString why;
        if (!m_recorder->writeSome(writePiece, &why)) {
            undoImage(why);
            return true;
        }
        if (!m_recorder->atEnd())
            return true;
        m_recorder.reset();
        if (!savepoint("RELEASE image") || !m_transaction.isOpen()) {
            fail(QStringLiteral("%1: %2").arg(m_found.at(m_writing).path, m_db.lastError().text().trimmed()));
            return true;
        }
        const Found& image = m_found.at(m_writing);
        ++m_recorded;
        m_lastPlateList = ObservationStore::plateListText(image.plates);
        if (m_hasMap)
            m_map.addImage(image.path, image.plates);
        m_phase = Phase::NextWrite;
        return true;
    }

    case Phase::Commit:
        // A run that lost its transaction on the way has stopped before.
        if (!m_transaction.isOpen()) {
            fail(QStringLiteral("the changes cannot be committed: SQLite rolled them back"));
            return true;
        }
        m_transaction.commitApart();
        m_phase = Phase::Committing;
        return true;

    case Phase::Committing:
        if (m_transaction.committing())
            return true;
        if (!m_transaction.finishCommit(&m_error)) {
            m_skipped.clear();
            m_recorded = 0;
        }
        m_phase = Phase::Ended;
        return false;

    case Phase::Failing:
        if (m_transaction.apartRunning())
            return true;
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
    if (m_phase == Phase::Ended || m_phase == Phase::Commit || m_phase == Phase::Committing
        || m_phase == Phase::Failing)
        return total();
    // The coverages fill the first half of the bar, the writing the second.
    // Between two images the last one is finished: counting it as begun
    // would take the bar back.
    const int half = perImage / 2;
    const int images = std::max(1, int(m_images.size()));
    if (m_phase == Phase::Begin || m_phase == Phase::NextWrite || m_phase == Phase::Record) {
        const int written = std::max(m_phase == Phase::NextWrite ? m_writing + 1 : m_writing, 0);
        int within = 0;
        if (m_phase == Phase::Record && m_recorder && m_recorder->plateCount() > 0)
            within = int(qint64(half) * m_recorder->written() / m_recorder->plateCount());
        const int share = int(qint64(images) * perImage / 2 / std::max(1, int(m_found.size())));
        return std::min(total(), images * half + written * share + within * share / half);
    }
    const int image = std::max(m_phase == Phase::NextImage ? m_index + 1 : m_index, 0);
    int within = 0;
    if (m_phase == Phase::Scan && m_scan && m_scan->plateCount() > 0)
        within = int(qint64(half) * m_scan->scanned() / m_scan->plateCount());
    return std::min(images * half, image * half + within);
}

QString AddImagesWork::imageStage(int image, const QString& doing) const
{
    return QObject::tr("Image %1 of %2: %3\n%4")
        .arg(image + 1)
        .arg(m_images.size())
        .arg(fileNamePart(m_images.value(image)), doing);
}

QString AddImagesWork::stage() const
{
    if (m_phase == Phase::CheckShape || m_phase == Phase::ReadShape || m_phase == Phase::IndexShape)
        return QObject::tr("Reading the shape model %1...").arg(fileNamePart(m_shapePath));
    if (m_phase == Phase::Begin && m_lockWaited)
        return fileBusyWaitText();
    if (m_phase == Phase::Committing && m_transaction.commitWaits())
        return fileBusyWaitText();
    if (m_phase == Phase::Begin || m_phase == Phase::Commit || m_phase == Phase::Committing
        || m_phase == Phase::Failing || m_phase == Phase::Ended)
        return QObject::tr("Writing the images to the database...");
    if (m_phase == Phase::NextWrite || m_phase == Phase::Record) {
        const int at = std::max(m_writing, 0);
        if (at >= m_found.size())
            return QObject::tr("Writing the images to the database...");
        return imageStage(int(m_images.indexOf(m_found.at(at).path)), QObject::tr("recording its plates"));
    }
    return imageStage(std::max(m_index, 0), QObject::tr("finding the plates it shows"));
}

// ---------------------------------------------------------------------------

MapReadWork::MapReadWork(QSqlDatabase db, const QString& project) : m_db(db), m_project(project), m_reader(db, project)
{
}

bool MapReadWork::advance()
{
    if (!m_started) {
        // Read before the rows: a change committed after this is seen by
        // the next pick's check, and none before it is missed.
        m_version = ObservationStore(m_db).dataVersion();
        QString why;
        if (!m_reader.start(&why)) {
            // Another program writing holds the file: tried again on the timer.
            m_fileBusy = sqliteFileBusy(m_db);
            if (m_fileBusy)
                return true;
            m_error = why;
            return false;
        }
        m_fileBusy = false;
        m_started = true;
        return true;
    }
    if (m_reader.atEnd())
        return false;
    if (!m_reader.readSome(readPiece, &m_error))
        return false;
    return !m_reader.atEnd();
}

QString MapReadWork::stage() const
{
    if (m_fileBusy)
        return fileBusyWaitText();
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
        switch (m_transaction.begin(&m_error)) {
        case WorkTransaction::Begin::Busy:
            m_fileBusy = true;
            return true;
        case WorkTransaction::Begin::Failed:
            return false;
        case WorkTransaction::Begin::Begun:
            break;
        }
        m_fileBusy = false;
        m_started = true;
        return m_writer.start(&m_error);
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

void MakeProjectWork::drop()
{
    m_writer.finish();
    m_transaction.rollbackApart();
}

QString MakeProjectWork::stage() const
{
    if (m_fileBusy || m_transaction.commitWaits())
        return fileBusyWaitText();
    return QObject::tr("Writing the plates of the new project...");
}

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
    m_dropping = false;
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
    // A button of its own, hidden while the work cannot be undone and shown
    // again when it can (a commit that waits for another program).
    m_cancelButton = new QPushButton(QProgressDialog::tr("Cancel"));
    m_dialog->setCancelButton(m_cancelButton);
    m_dialog->hide();
    connect(m_dialog, &QProgressDialog::canceled, this, &DatabaseWorkRunner::cancel);
    m_timer.start();
    return true;
}

void DatabaseWorkRunner::cancel()
{
    if (!m_work || m_dropping || !m_work->cancellable())
        return;
    m_timer.stop();
    // Dropping the work rolls back what it wrote, on a thread of its own
    // when that takes long: the dialog says so meanwhile, with no Cancel.
    m_dropping = true;
    m_work->drop();
    if (m_dialog) {
        m_dialog->setLabelText(tr("Cancelling: undoing what was written..."));
        if (m_cancelButton)
            m_cancelButton->hide();
    }
    pollDrop();
}

void DatabaseWorkRunner::pollDrop()
{
    if (m_work->dropping()) {
        m_timer.start(waitPollMs);
        return;
    }
    std::unique_ptr<DatabaseWork> dropped = std::move(m_work);
    m_dropping = false;
    if (m_dialog)
        m_dialog->deleteLater();
    // A commit that went through before the drop reached it: the work ended.
    if (dropped->keptAfterDrop()) {
        dropped->advance();
        emit finished(dropped.get());
    } else {
        emit cancelled();
    }
}

std::unique_ptr<DatabaseWork> DatabaseWorkRunner::release()
{
    m_timer.stop();
    if (m_dialog)
        m_dialog->deleteLater();
    if (m_work && !m_dropping)
        m_work->drop();
    m_dropping = false;
    return std::move(m_work);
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
    if (m_cancelButton && m_cancelButton->isVisibleTo(m_dialog) != m_work->cancellable())
        m_cancelButton->setVisible(m_work->cancellable());
    m_dialog->setMaximum(std::max(1, m_work->total()));
    m_dialog->setValue(std::min(m_work->done(), m_dialog->maximum()));
    if (!m_dialog->isVisible() && m_clock.elapsed() >= dialogDelayMs)
        m_dialog->show();
}

void DatabaseWorkRunner::runSlice()
{
    if (!m_work)
        return;
    if (m_dropping) {
        pollDrop();
        return;
    }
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

namespace {

// Waits here for what `work` runs apart, then deletes it and calls `then`.
void settleNow(std::unique_ptr<DatabaseWork>& work, std::function<void()>& then)
{
    while (work && work->dropping())
        std::this_thread::sleep_for(std::chrono::milliseconds(DatabaseWorkRunner::waitPollMs));
    work.reset();
    if (then)
        std::exchange(then, nullptr)();
}

// Holds work that runs apart after its window went, until it has settled.
class ApartSettler : public QObject
{
public:
    ApartSettler(std::unique_ptr<DatabaseWork> work, std::function<void()> then)
        : QObject(QCoreApplication::instance()), m_work(std::move(work)), m_then(std::move(then))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_work->dropping())
                return;
            settle();
            deleteLater();
        });
        m_timer.start(DatabaseWorkRunner::waitPollMs);
    }
    // An application that quits first waits for the undoing here.
    ~ApartSettler() override { settle(); }

private:
    void settle()
    {
        m_timer.stop();
        settleNow(m_work, m_then);
    }

    std::unique_ptr<DatabaseWork> m_work;
    std::function<void()> m_then;
    QTimer m_timer;
};

} // namespace

void settleApart(std::unique_ptr<DatabaseWork> work, std::function<void()> then)
{
    if (work && work->dropping() && QCoreApplication::instance()) {
        new ApartSettler(std::move(work), std::move(then));
        return;
    }
    settleNow(work, then);
}
