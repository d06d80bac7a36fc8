#ifndef DATABASEWORK_H
#define DATABASEWORK_H

// The database window's long work (adding images, reading the region
// search's map, making a project), cut into pieces of a few milliseconds
// that a timer runs on the GUI thread, with a progress dialog and a Cancel.
//
// Why pieces on the GUI thread and not a worker thread: the coverage calls
// the toolkit for every plate, and the toolkit keeps global state without
// locks (its error state, its file table, its kernel pool). The main window
// calls it at any time on the GUI thread (an animation step, every read-out),
// so a worker would need one lock around every toolkit call of the whole
// application, and the GUI thread would wait on it for as long as the worker
// held it. Pieces run between the main window's own calls instead, each
// short enough that both windows keep repainting and answering. Only the
// commit that ends a writing run, SQLite's alone, goes to a thread of its
// own (see WorkTransaction::commitApart).
//
// A writing piece of work keeps one transaction from its first write to its
// last; Cancel, a failure of the whole or a window that goes rolls it back,
// so the file is left byte for byte as it was. The long part that needs no
// lock (reading the shape, each image's coverage) runs before that
// transaction begins, so that another program using the file (another
// instance of this one) is kept waiting only while the rows are written.
// The transaction takes the write lock as it begins; while another program
// holds the file, the work waits on the timer (the GUI thread's connection
// has no busy timeout) and its dialog says so.

#include "imagecoverage.h"
#include "observationstore.h"
#include "plateimagemap.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>

#include <QProgressDialog>
#include <QPushButton>
class QWidget;

// A damaged DSK can stop the toolkit outright, so the model is read apart
// (by the kernel check, in a process of its own) before the window's toolkit
// opens it. Empty when it read through (or is not there, which the shape
// itself reports); else the reason.
QString dskFileFault(const QString& path);

// What SQLite itself says of the connection: whether a transaction is open
// on it (after SQLITE_FULL or an I/O error it may have rolled the whole one
// back by itself), and whether its last call failed because another
// connection holds the file (SQLITE_BUSY or SQLITE_LOCKED). Where the
// connection's library cannot be reached, the first is true and the second
// false.
bool sqliteInTransaction(const QSqlDatabase& db);
bool sqliteFileBusy(const QSqlDatabase& db);

// The words of the progress dialogs and the window for a file another
// program holds.
QString fileBusyWaitText();

class DatabaseWork
{
public:
    virtual ~DatabaseWork();
    // Does the next piece, a few milliseconds at most; false once the work
    // has ended (finished, or failed with error()).
    virtual bool advance() = 0;
    virtual int done() const = 0;
    virtual int total() const = 0;
    // What the progress dialog says.
    virtual QString stage() const = 0;
    // Why the work as a whole failed; empty when it did not.
    const QString& error() const { return m_error; }
    // True while the work waits for something done apart (its commit): the
    // runner then leaves the event loop its turn at once.
    virtual bool waiting() const { return false; }
    // False once dropping the work could not undo it (its commit has begun).
    virtual bool cancellable() const { return true; }
    // Drops the work, undoing what it wrote. The undoing may run apart
    // (see WorkTransaction::rollbackApart): dropping() is true until it is
    // over, and the work is then deleted. keptAfterDrop() is true when the
    // work's commit went through before the drop could stop it: the work
    // then ended as finished, not dropped.
    virtual void drop() {}
    virtual bool dropping() const { return false; }
    virtual bool keptAfterDrop() const { return false; }

protected:
    QString m_error;
};

// One transaction on a connection: begun by begin(), which takes the write
// lock at once, committed by commit() or commitApart(), rolled back when the
// object goes without a commit.
class WorkTransaction
{
public:
    explicit WorkTransaction(QSqlDatabase db);
    ~WorkTransaction();
    enum class Begin { Begun, Busy, Failed };
    // Busy while another connection holds the file: nothing is begun, and
    // the caller tries again later.
    Begin begin(QString* error);
    bool commit(QString* error);
    // True while the transaction is open, as SQLite sees it: a failed
    // statement after which SQLite rolled it back closes it here too.
    bool isOpen();

    // Commits on a thread of its own: the file's sync, which makes most of
    // a large commit's time (some 0.4 s for two images over a thousand
    // recorded), would stop the window, and while another program reads the
    // file the commit waits for it there. SQLite serialises its connections
    // itself; the GUI thread leaves this one alone until the commit is done
    // (every control that would use it is disabled meanwhile). A commit that
    // fails is rolled back on that thread too. Where the connection's own
    // library cannot be reached, the commit runs here.
    void commitApart();
    bool committing() const;
    // True while the commit waits for another program to leave the file.
    bool commitWaits() const;
    // After committing() turned false: whether it went through, else why
    // not (the transaction is then rolled back).
    bool finishCommit(QString* error);

    // Rolls back on a thread of its own (the undoing of a large run takes
    // seconds), or, while a commit waits for another program, makes it roll
    // back instead. Every statement of the connection must be finished
    // first; the GUI thread leaves the connection alone until apartRunning()
    // turns false.
    void rollbackApart();
    bool apartRunning() const;
    // After a rollbackApart() that met a commit: whether the commit had gone
    // through.
    bool committedApart() const;

private:
    struct Apart;
    void runApart(bool commit);

    QSqlDatabase m_db;
    bool m_open = false;
    std::unique_ptr<Apart> m_apart;
};

// The images of one Add images run, recorded in one transaction.
class AddImagesWork : public DatabaseWork
{
public:
    // `map` is the project's kept map when there is one (the images recorded
    // are added to a copy of it); `shapePath` is the project's DSK, checked,
    // read and indexed in the first pieces (a DSK that cannot serve, or
    // models another body than the setup's target, fails the run before
    // anything is written).
    AddImagesWork(QSqlDatabase db, const QString& project, const QStringList& images, const QString& shapePath,
                  const ObservationSetup& setup, const PlateImageMap* map);
    ~AddImagesWork() override;

    bool advance() override;
    int done() const override;
    int total() const override;
    QString stage() const override;
    bool waiting() const override;
    bool cancellable() const override;
    void drop() override;
    bool dropping() const override { return m_transaction.apartRunning(); }
    bool keptAfterDrop() const override { return m_transaction.committedApart(); }

    // Once finished: the images not added, each with its reason.
    const QStringList& skipped() const { return m_skipped; }
    // Once finished: the number of images recorded, and the kept map with
    // them added (when one was given).
    int recordedCount() const { return m_recorded; }
    // Once finished: the "UTC_0" texts of the images whose time was read, in
    // their order, and the plate list of the last image recorded.
    const QStringList& times() const { return m_times; }
    const QString& lastPlateList() const { return m_lastPlateList; }
    bool hasMap() const { return m_hasMap; }
    const PlateImageMap& map() const { return m_map; }

private:
    enum class Phase {
        CheckShape, ReadShape, IndexShape, NextImage, Scan, Begin, NextWrite, Record, Commit, Committing, Failing,
        Ended
    };
    // An image whose coverage was found, waiting for its rows.
    struct Found
    {
        QString path;
        QString time;
        QVector<int> plates;
    };
    void skip(const QString& why);
    // The kernel pool changed since the run began (a road that loads kernels
    // without asking the pool's hold): the image in hand and every later one
    // are named and not added; those recorded before stay.
    void stopOnPoolChange();
    bool savepoint(const char* statement);
    // The image being written failed with `why`: it is undone to its own
    // savepoint and named, unless the run as a whole is lost with it.
    void undoImage(const QString& why);
    // The run as a whole failed with `why`: what it wrote is rolled back
    // (SQLite may have done so already) and nothing more is written.
    void fail(const QString& why);
    // What the dialog says of the image numbered `image` (from 0).
    QString imageStage(int image, const QString& doing) const;

    QSqlDatabase m_db;
    QString m_project;
    QStringList m_images;
    QString m_shapePath;
    std::unique_ptr<DskShape> m_shape;
    ObservationSetup m_setup;
    WorkTransaction m_transaction;
    Phase m_phase = Phase::CheckShape;
    int m_index = -1;
    QString m_time;
    std::unique_ptr<CoverageScan> m_scan;
    QVector<Found> m_found;
    int m_writing = -1;
    bool m_lockWaited = false;
    std::unique_ptr<ImageRecorder> m_recorder;
    QStringList m_skipped;
    QStringList m_times;
    QString m_lastPlateList;
    int m_recorded = 0;
    bool m_hasMap = false;
    PlateImageMap m_map;
    quint64 m_poolGeneration = 0;
};

// The region search's map of a project, read row by row.
class MapReadWork : public DatabaseWork
{
public:
    MapReadWork(QSqlDatabase db, const QString& project);
    bool advance() override;
    int done() const override { return m_reader.rowsRead(); }
    int total() const override { return m_reader.rowCount(); }
    QString stage() const override;
    bool waiting() const override { return m_fileBusy; }

    const QString& project() const { return m_project; }
    // The file's data version when the read began: the map holds at least
    // what the file held then.
    qint64 version() const { return m_version; }
    const PlateImageMap& map() const { return m_reader.map(); }

private:
    QSqlDatabase m_db;
    QString m_project;
    PlateMapReader m_reader;
    qint64 m_version = -1;
    bool m_started = false;
    bool m_fileBusy = false;
};

// A new project: its row, its tables and a row per plate, in one transaction.
class MakeProjectWork : public DatabaseWork
{
public:
    MakeProjectWork(QSqlDatabase db, const ProjectRecord& project, std::unique_ptr<DskShape> shape);
    ~MakeProjectWork() override;
    bool advance() override;
    int done() const override { return m_writer.written(); }
    int total() const override { return m_plates; }
    QString stage() const override;
    bool waiting() const override { return m_fileBusy || m_transaction.committing(); }
    bool cancellable() const override { return !m_committed || m_transaction.commitWaits(); }
    void drop() override;
    bool dropping() const override { return m_transaction.apartRunning(); }
    bool keptAfterDrop() const override { return m_transaction.committedApart(); }

private:
    bool m_committed = false;
    bool m_fileBusy = false;
    std::unique_ptr<DskShape> m_shape;
    ProjectWriter m_writer;
    WorkTransaction m_transaction;
    int m_plates = 0;
    bool m_started = false;
};

// Runs one piece of work at a time: pieces back to back for at most a slice
// of time, then back to the event loop. A progress dialog, parented to the
// window, shows how far it is once the work has run for a moment; its Cancel
// drops the work (rolling back what it wrote).
class DatabaseWorkRunner : public QObject
{
    Q_OBJECT

public:
    explicit DatabaseWorkRunner(QWidget* window);
    ~DatabaseWorkRunner() override;

    // Starts `work` under the dialog title `title`; false when work runs.
    bool start(std::unique_ptr<DatabaseWork> work, const QString& title);
    bool isRunning() const { return bool(m_work); }
    // Runs a slice at once, not waiting for the event loop: work that ends
    // within it has ended when this returns.
    void runNow();
    // Drops the running work, as its Cancel does.
    void cancel();
    // Hands the running work over, as a window that goes must, no signal
    // emitted: its undoing (or a commit that has begun) goes on apart, and
    // the caller keeps the work, and its connection, until it has settled
    // (see settleApart). Null when no work runs.
    std::unique_ptr<DatabaseWork> release();
    QProgressDialog* dialog() const { return m_dialog; }

    // The longest a slice may run before the event loop has its turn, and
    // how long work runs before its dialog shows.
    static constexpr int sliceMs = 25;
    static constexpr int dialogDelayMs = 300;
    static constexpr int waitPollMs = 10;

signals:
    // The work ended by itself (it may have failed: see its error()); it
    // is deleted once the receivers have returned.
    void finished(DatabaseWork* work);
    // The work was dropped by Cancel, nothing of it kept.
    void cancelled();

private:
    void runSlice();
    void showProgress();
    // The dropped work's undoing has ended, or not yet.
    void pollDrop();

    QWidget* m_window;
    std::unique_ptr<DatabaseWork> m_work;
    QPointer<QProgressDialog> m_dialog;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QPointer<QPushButton> m_cancelButton;
    bool m_dropping = false;
};

// Keeps `work` until what it runs apart has ended, then deletes it and calls
// `then` (which closes the connection): at once when nothing runs apart,
// else on the GUI thread's timer, the caller having returned.
void settleApart(std::unique_ptr<DatabaseWork> work, std::function<void()> then);

#endif
