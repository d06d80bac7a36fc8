#ifndef OBSERVATIONSTORE_H
#define OBSERVATIONSTORE_H

// The SQL of the observation database, apart from its window.
//
// Layout of a database file:
//   "Projects": one row per project, columns by position ProjectName,
//     InstrumentKernel, ShapeModel, Version ("1.00"), KernelFiles (each path
//     followed by ",").
//   "<project>": one row per DSK plate: PolygonID (1-based), ImageList ("NULL"
//     until an image covers the plate, then each image path followed by ","),
//     NormalVectorX/Y/Z (text, "%g"-style with 6 significant digits).
//   "<project>Images": one row per image: Image (path), PolygonID (plate
//     numbers ascending joined by ","), ObservedTime (the "UTC_0" text).
// Table names are always quoted identifiers and values always bound, so a
// project name may hold any character.
//
// Every operation returns false (or an empty result) with a clear text in
// `error` when it cannot do its work; in the default write mode a failed
// write leaves the file as it was.

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

#include "plateimagemap.h"

class DskShape;
class QSqlQuery;

struct ProjectRecord
{
    QString name;
    QString instrumentKernel; // full path of the project's IK
    QString shapeModel;       // full path of the project's DSK
    QString version = QStringLiteral("1.00");
    QString kernelFiles; // other kernels, each followed by ","
};

struct ImageRecord
{
    QString path;
    QString polygonIds; // "3,17,42", empty when the image covers no plate
    QString observedTime;
};

// How writes are committed. OneTransaction is what the application uses;
// PerStatement commits every statement on its own and is kept for comparison.
enum class StoreWriteMode { OneTransaction, PerStatement };

class ObservationStore
{
public:
    // The store works on `database`, which must be open.
    explicit ObservationStore(QSqlDatabase database);

    // Creates the "Projects" table with its five columns when the file has
    // none (a new, empty file); a file that has one is left as it is.
    bool ensureProjectsTable(QString* error = nullptr);

    // Every "Projects" row, in the order SQLite returns them (the project
    // table of the window lists them in this order).
    QVector<ProjectRecord> projects(QString* error = nullptr) const;

    // What a new project of this name would clash with: a project of that
    // name, or a table (in any case) that one of its two tables would be,
    // described with the names as stored; empty when the name is free.
    QString nameClash(const QString& name) const;
    bool nameInUse(const QString& name) const;

    // Makes a project: refuses an empty or used name, an empty instrument-
    // kernel or DSK path and an invalid shape; otherwise writes the
    // "Projects" row (creating that table in a file without one), creates
    // the polygon and image tables and inserts one polygon row per plate of
    // `shape` with its normal, all in one transaction. `progress` (may be
    // empty) is told the number of plates written and the plate count.
    bool makeProject(const ProjectRecord& project, const DskShape& shape, QString* error = nullptr,
                     const std::function<void(int, int)>& progress = {},
                     StoreWriteMode mode = StoreWriteMode::OneTransaction);

    // Records one image's coverage: its image-table row, then the path
    // followed by "," appended to the ImageList of every plate of `plates`
    // ("NULL" counting as empty; a plate without a row changes nothing).
    // Refuses a path holding a comma (the lists could not be read back) and
    // an image the project already holds under this or any other path that
    // names the same file (its row and the lists would disagree, and a
    // search would list the file twice). In OneTransaction mode a failure
    // undoes the whole image.
    bool recordImage(const QString& project, const QString& imagePath, const QString& observedTime,
                     const QVector<int>& plates, QString* error = nullptr,
                     StoreWriteMode mode = StoreWriteMode::OneTransaction);

    // False, with recordImage's refusal naming the image, when recordImage
    // would refuse the path; lets a caller skip the coverage of such an image.
    bool canRecordImage(const QString& project, const QString& imagePath, QString* error = nullptr) const;

    // The image rows of a project, in the order SQLite returns them.
    QVector<ImageRecord> images(const QString& project, QString* error = nullptr) const;
    // Their paths alone, in the same order: the plate lists of a thousand
    // half-body images are a hundred megabytes not read for a listing.
    QStringList imagePaths(const QString& project, QString* error = nullptr) const;

    // The images (full paths, as stored in the ImageList texts) covering any
    // of `plates`: in the order of the plates and, within a plate, of its
    // list; each image once.
    QStringList imagesCoveringPlates(const QString& project, const QVector<int>& plates,
                                     QString* error = nullptr) const;

    // The plate -> images map of every polygon row of a project (a row's
    // PolygonID read as a decimal number; a plate in more than one row lists
    // the images of each, row after row), its images numbered in recording
    // order.
    PlateImageMap plateImageMap(const QString& project, QString* error = nullptr) const;

    // The plates of the image stored under `imagePath`, as decimal texts in
    // stored order (one empty text when it covers none); false when the
    // project has no such image.
    bool platesOfImage(const QString& project, const QString& imagePath, QStringList* plates,
                       QString* error = nullptr) const;

    bool tableExists(const QString& table) const;

    // SQLite's count of the changes other connections (of this process or
    // another) have committed to the file, as this connection sees it; -1
    // when it cannot be read.
    qint64 dataVersion() const;

    // Table names of a project.
    static QString polygonTable(const QString& project) { return project; }
    static QString imageTable(const QString& project) { return project + QStringLiteral("Images"); }
    // `name` as an SQL identifier: in double quotes, inner quotes doubled.
    static QString quotedIdentifier(const QString& name);
    // A normal component as the polygon table stores it.
    static QString normalText(double value);
    // Plate numbers as the image table stores them.
    static QString plateListText(const QVector<int>& plates);

private:
    // The name a table matching `table` is stored under; empty when none.
    QString storedTableName(const QString& table) const;
    // The path under which the project holds the file `imagePath` names:
    // the same text, or another spelling of it (symbolic links, "..", ".",
    // repeated separators); empty when it holds none. False when the image
    // table cannot be read.
    bool recordedAs(const QString& project, const QString& imagePath, QString* recorded, QString* error) const;
    static QString commaRefusal(const QString& imagePath);
    static QString duplicateRefusal(const QString& project, const QString& imagePath, const QString& recorded);

    QSqlDatabase m_db;
};

// The text of an ImageList after `imagePath` is appended to the stored
// value: every entry already there kept as it is, whatever ends the list
// (a separator or none), SQL NULL, empty text and "NULL" counting as no
// entry.
QString appendedImageList(const QVariant& stored, const QString& imagePath);

// Records one image in pieces, so that a caller can keep its window
// answering between them: start() refuses what recordImage refuses and
// writes the image-table row, each writeSome() appends the path to the lists
// of some more of the plates. Runs inside whatever transaction the caller
// keeps; a caller that gives up rolls that back.
class ImageRecorder
{
public:
    ImageRecorder(QSqlDatabase database, const QString& project, const QString& imagePath,
                  const QString& observedTime, const QVector<int>& plates);
    ~ImageRecorder();
    ImageRecorder(const ImageRecorder&) = delete;
    ImageRecorder& operator=(const ImageRecorder&) = delete;

    bool start(QString* error = nullptr);
    // Appends the path to the lists of the next `plates` plates (at least one).
    bool writeSome(int plates, QString* error = nullptr);
    bool atEnd() const { return m_written >= m_plates.size(); }
    int written() const { return m_written; }
    int plateCount() const { return m_plates.size(); }

private:
    QSqlDatabase m_db;
    QString m_project;
    QString m_path;
    QString m_time;
    QVector<int> m_plates;
    std::unique_ptr<QSqlQuery> m_select;
    std::unique_ptr<QSqlQuery> m_update;
    bool m_byRowId = true;
    bool m_started = false;
    int m_written = 0;
};

// Reads a project's plate -> images map in pieces (see plateImageMap()).
class PlateMapReader
{
public:
    PlateMapReader(QSqlDatabase database, const QString& project);
    ~PlateMapReader();
    PlateMapReader(const PlateMapReader&) = delete;
    PlateMapReader& operator=(const PlateMapReader&) = delete;

    // Numbers the project's images and opens its plate rows.
    bool start(QString* error = nullptr);
    // Reads the next `rows` plate rows (at least one).
    bool readSome(int rows, QString* error = nullptr);
    bool atEnd() const { return m_atEnd; }
    int rowsRead() const { return m_read; }
    // The plate rows the table held when start() counted them.
    int rowCount() const { return m_rows; }
    const PlateImageMap& map() const { return m_map; }

private:
    QSqlDatabase m_db;
    QString m_project;
    std::unique_ptr<QSqlQuery> m_query;
    PlateImageMap m_map;
    bool m_atEnd = false;
    int m_read = 0;
    int m_rows = 0;
};

// Makes a project in pieces (see makeProject()): start() checks the record
// and the shape, writes the project row and makes the two tables, each
// writeSome() writes some more plate rows. Runs inside whatever transaction
// the caller keeps.
class ProjectWriter
{
public:
    ProjectWriter(QSqlDatabase database, const ProjectRecord& project, const DskShape& shape);
    ~ProjectWriter();
    ProjectWriter(const ProjectWriter&) = delete;
    ProjectWriter& operator=(const ProjectWriter&) = delete;

    bool start(QString* error = nullptr);
    bool writeSome(int plates, QString* error = nullptr);
    // Lets go of the statement kept for the next piece (a rollback on
    // another thread must find none of the connection's in use).
    void finish();
    bool atEnd() const { return m_written >= m_plates; }
    int written() const { return m_written; }
    int plateCount() const { return m_plates; }

private:
    QSqlDatabase m_db;
    ProjectRecord m_project;
    const DskShape& m_shape;
    std::unique_ptr<QSqlQuery> m_insert;
    int m_plates = 0;
    int m_written = 0;
};

// The plate -> images map of one project, read from the file on first use
// and kept: the region search asks for it on every pick, and reading every
// plate row costs far more than the pick itself. An image recorded in the
// kept project through this connection is added to the map in place; a
// change another connection commits to the file (SQLite's data version
// moves) makes the map stale, and whoever changes the lists otherwise or
// opens another file calls forget().
class PlateImageListCache
{
public:
    // The kept map when it is `project`'s and the file has not changed
    // since, else the map read through `store` (kept unless the read failed).
    PlateImageMap lists(const ObservationStore& store, const QString& project, QString* error = nullptr);
    // True when the kept map is `project`'s and was read at data version
    // `version`.
    bool holds(const QString& project, qint64 version) const;
    const PlateImageMap& map() const { return m_map; }
    // Keeps `map`, read from `project`'s rows at data version `version`.
    void keep(const QString& project, const PlateImageMap& map, qint64 version);
    // `imagePath` was recorded in `project` with `plates`.
    void imageRecorded(const QString& project, const QString& imagePath, const QVector<int>& plates);
    void forget();

private:
    bool m_valid = false;
    QString m_project;
    qint64 m_version = -1;
    PlateImageMap m_map;
};

// Sorts the files loaded for Make: the instrument kernel is the one the user
// picked (`pickedKernel`, matched as a whole path or by file name against the
// ".ti" entries), the shape is the last ".bds" entry, every other entry goes
// into the kernel list followed by ",". False with a reason when the pick is
// no loaded instrument kernel or no DSK is loaded. The record's name is
// `name`, or the picked kernel's file name when `name` is empty.
bool projectFromLoadedFiles(const QStringList& loadedFiles, const QString& pickedKernel, const QString& name,
                            ProjectRecord* project, QString* error = nullptr);

#endif
