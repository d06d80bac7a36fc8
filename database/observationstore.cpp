/*
 * Keeps observation projects in an SQLite file: a Projects table of rows and, per project, a plate
 * table (one row per shape-model plate with its normal and a comma-ended list of the images that
 * see it) and an image table (path, its plates, observed time). ProjectWriter and ImageRecorder
 * split their writes into a start step and writeSome steps, so a caller can run them piecewise
 * with progress; makeProject and recordImage run them to the end inside a WriteGroup.
 * PlateMapReader reads a plate table into a PlateImageMap in chunks, and PlateImageListCache keeps
 * one such map, tagged with SQLite's data_version, so later picks reuse it. Images are compared by
 * the file their path names to refuse duplicates, and paths holding a comma are refused because
 * the comma separates list entries.
 */
#include "observationstore.h"

#include "imagecoverage.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace {

// Stores the reason only when the caller passed an error pointer, and returns false in every case
// so callers can end with `return fail(...)`.
bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// Qt binds a null QString as SQL NULL; the tables hold empty text instead.
QString text(const QString& value) { return value.isNull() ? QStringLiteral("") : value; }

// The driver's message for the query's last statement, trimmed, for embedding in the sentences
// built below.
QString statementError(const QSqlQuery& query) { return query.lastError().text().trimmed(); }

// The file a path names, however it is spelt: its canonical path when the
// file is there, else the absolute path with "." and ".." resolved as text
// and separators single.
QString fileIdentity(const QString& path)
{
    const QFileInfo info(path);
    // canonicalFilePath is empty when the file does not exist, as for a recorded image since
    // moved; the textual cleaning still makes "/a/b/../c.img" and "/a/c.img" compare equal.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Runs a prepared statement; on failure puts `what` and the driver's reason
// into `error`.
bool run(QSqlQuery& query, const QString& what, QString* error)
{
    if (query.exec())
        return true;
    return fail(error, QStringLiteral("%1 failed: %2").arg(what, statementError(query)));
}

// The prepare counterpart of run; callers stop at false, since a statement that failed to prepare
// cannot be executed.
bool prepare(QSqlQuery& query, const QString& sql, const QString& what, QString* error)
{
    if (query.prepare(sql))
        return true;
    return fail(error, QStringLiteral("%1 failed: %2").arg(what, statementError(query)));
}

// A write group: one transaction in OneTransaction mode (rolled back unless
// committed), nothing in PerStatement mode.
class WriteGroup
{
public:
    // Only OneTransaction mode makes the group active; in PerStatement mode begin, commit and the
    // destructor do nothing, and each statement is committed on its own by SQLite's autocommit.
    WriteGroup(QSqlDatabase& db, StoreWriteMode mode) : m_db(db), m_active(mode == StoreWriteMode::OneTransaction) {}
    ~WriteGroup()
    {
        // Any early return before commit leaves the group active, so everything written in it is
        // rolled back here.
        if (m_active)
            m_db.rollback();
    }
    bool begin(QString* error)
    {
        if (!m_active || m_db.transaction())
            return true;
        // Cleared so the destructor does not roll back a transaction that never started.
        m_active = false;
        return fail(error, QStringLiteral("a transaction cannot be started: %1").arg(m_db.lastError().text()));
    }
    bool commit(QString* error)
    {
        if (!m_active)
            return true;
        // Cleared before committing so the destructor never rolls back again, whether the commit
        // succeeds or fails.
        m_active = false;
        if (m_db.commit())
            return true;
        // The reason is read before the rollback, which would replace the connection's last error.
        const QString why = m_db.lastError().text();
        m_db.rollback();
        return fail(error, QStringLiteral("the changes cannot be committed: %1").arg(why));
    }

private:
    QSqlDatabase& m_db;
    bool m_active;
};

} // namespace

ObservationStore::ObservationStore(QSqlDatabase database) : m_db(database) {}

// Doubles each embedded double quote and wraps the result in double quotes, SQL's identifier
// quoting: a"b becomes "a""b", so a project name of any characters stays inside its table name.
QString ObservationStore::quotedIdentifier(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// For example 0.123456789 becomes "0.123457" and 1e-7 becomes "1e-07".
QString ObservationStore::normalText(double value)
{
    // Qt's 'g' matches the C library's "%g" (6 significant digits, trailing
    // zeros dropped, two exponent digits at least) and ignores the locale.
    return QString::number(value, 'g', 6);
}

// Numbers joined by commas with no trailing comma: {3, 17, 42} gives "3,17,42", and an empty
// vector gives empty text.
QString ObservationStore::plateListText(const QVector<int>& plates)
{
    QStringList texts;
    texts.reserve(plates.size());
    for (int p : plates)
        texts.append(QString::number(p));
    return texts.join(QLatin1Char(','));
}

// Returns the name as the file stores it, which may differ in case from `table`; empty when no
// table matches or the lookup fails.
QString ObservationStore::storedTableName(const QString& table) const
{
    // SQLite matches table names without regard to ASCII case.
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    query.addBindValue(table);
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}

// Matches case-insensitively, so a table stored as "projects" counts as Projects.
bool ObservationStore::tableExists(const QString& table) const { return !storedTableName(table).isEmpty(); }

// An existing Projects table, in any case, is kept as it is even if its columns differ; projects()
// reads them by position.
bool ObservationStore::ensureProjectsTable(QString* error)
{
    if (!m_db.isOpen())
        return fail(error, QStringLiteral("no database is open"));
    if (tableExists(QStringLiteral("Projects")))
        return true;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("CREATE TABLE \"Projects\" (\"ProjectName\" text, \"InstrumentKernel\" text, "
                                   "\"ShapeModel\" text, \"Version\" text, \"KernelFiles\" text)")))
        return fail(error, QStringLiteral("the table Projects cannot be created: %1").arg(statementError(query)));
    return true;
}

// On failure the error is set and the list is empty, so callers cannot tell an empty table from a
// failed read without `error`.
QVector<ProjectRecord> ObservationStore::projects(QString* error) const
{
    QVector<ProjectRecord> rows;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT * FROM \"Projects\""))) {
        fail(error, QStringLiteral("the projects cannot be listed: %1").arg(statementError(query)));
        return rows;
    }
    // Read by position: files made elsewhere may name the columns otherwise.
    while (query.next()) {
        ProjectRecord row;
        row.name = query.value(0).toString();
        row.instrumentKernel = query.value(1).toString();
        row.shapeModel = query.value(2).toString();
        row.version = query.value(3).toString();
        row.kernelFiles = query.value(4).toString();
        rows.append(row);
    }
    return rows;
}

// Describes what already holds `name`, or returns empty when the name is free. A project row
// counts only on an exact, case-sensitive match; the two tables the new project would create are
// then looked up case-insensitively.
QString ObservationStore::nameClash(const QString& name) const
{
    // By position: files made elsewhere may name the columns otherwise.
    const QVector<ProjectRecord> rows = projects();
    for (const ProjectRecord& row : rows)
        if (row.name == name)
            return QStringLiteral("the project \"%1\"").arg(row.name);
    // When a stored table differs only in case from the one the new name needs, the clash says so,
    // since SQLite would refuse to create it.
    for (const QString& table : {polygonTable(name), imageTable(name)}) {
        const QString taken = storedTableName(table);
        if (taken.isEmpty())
            continue;
        QString owner;
        // The owner is the project whose own table names equal the stored one exactly; with
        // several such rows the last one is named.
        for (const ProjectRecord& row : rows)
            if (taken == polygonTable(row.name) || taken == imageTable(row.name))
                owner = row.name;
        QString clash = owner.isEmpty() ? QStringLiteral("the table \"%1\"").arg(taken)
                                        : QStringLiteral("the project \"%1\" (its table \"%2\")").arg(owner, taken);
        if (taken != table)
            clash += QStringLiteral(": table names ignore case");
        return clash;
    }
    return QString();
}

bool ObservationStore::nameInUse(const QString& name) const { return !nameClash(name).isEmpty(); }

// Writes one plate per step so progress reports (written, total) after each: three plates give
// (1,3), (2,3), (3,3). In OneTransaction mode a failure rolls back the whole project; in
// PerStatement mode the rows already written stay.
bool ObservationStore::makeProject(const ProjectRecord& project, const DskShape& shape, QString* error,
                                   const std::function<void(int, int)>& progress, StoreWriteMode mode)
{
    if (!m_db.isOpen())
        return fail(error, QStringLiteral("no database is open"));
    WriteGroup group(m_db, mode);
    if (!group.begin(error))
        return false;
    ProjectWriter writer(m_db, project, shape);
    if (!writer.start(error))
        return false;
    while (!writer.atEnd()) {
        if (!writer.writeSome(1, error))
            return false;
        if (progress)
            progress(writer.written(), writer.plateCount());
    }
    return group.commit(error);
}

ProjectWriter::ProjectWriter(QSqlDatabase database, const ProjectRecord& project, const DskShape& shape)
    : m_db(database), m_project(project), m_shape(shape)
{
}

ProjectWriter::~ProjectWriter() = default;

// Releases the prepared insert; a later writeSome then fails as not started.
void ProjectWriter::finish() { m_insert.reset(); }

// Must run before writeSome. In order it checks the record and shape, refuses a taken name,
// ensures Projects, records the row, creates both tables and prepares the plate insert; a failure
// at any step leaves the later steps undone.
bool ProjectWriter::start(QString* error)
{
    const ProjectRecord& project = m_project;
    if (!m_db.isOpen())
        return fail(error, QStringLiteral("no database is open"));
    if (project.name.isEmpty())
        return fail(error, QStringLiteral("the project has no name"));
    if (project.instrumentKernel.isEmpty())
        return fail(error, QStringLiteral("the project has no instrument kernel"));
    if (project.shapeModel.isEmpty())
        return fail(error, QStringLiteral("the project has no DSK shape model"));
    if (!m_shape.isValid())
        return fail(error, m_shape.errorText());
    ObservationStore store(m_db);
    const QString clash = store.nameClash(project.name);
    if (!clash.isEmpty())
        return fail(error,
                    QStringLiteral("the name \"%1\" is taken in this database by %2").arg(project.name, clash));
    // Ensured only after the clash check; the check reads rows and tables that may not exist yet.
    if (!store.ensureProjectsTable(error))
        return false;

    QSqlQuery query(m_db);
    if (!prepare(query, QStringLiteral("INSERT INTO \"Projects\" VALUES (?, ?, ?, ?, ?)"),
                 QStringLiteral("recording the project"), error))
        return false;
    // text() turns null strings into empty text, so the row holds no SQL NULLs.
    query.addBindValue(text(project.name));
    query.addBindValue(text(project.instrumentKernel));
    query.addBindValue(text(project.shapeModel));
    query.addBindValue(text(project.version));
    query.addBindValue(text(project.kernelFiles));
    if (!run(query, QStringLiteral("recording the project"), error))
        return false;

    const QString polygons = ObservationStore::quotedIdentifier(ObservationStore::polygonTable(project.name));
    const QString images = ObservationStore::quotedIdentifier(ObservationStore::imageTable(project.name));
    // ImageList defaults to the text 'NULL', not SQL NULL; appendedImageList treats that text as
    // an empty list.
    if (!query.exec(QStringLiteral("CREATE TABLE %1 (PolygonID int primary key, ImageList text default 'NULL', "
                                   "NormalVectorX text, NormalVectorY text, NormalVectorZ text)")
                        .arg(polygons)))
        return fail(error, QStringLiteral("the plate table cannot be created: %1").arg(statementError(query)));
    // The image path is the primary key, so each spelling is stored once; recordedAs also refuses
    // other spellings of the same file.
    if (!query.exec(QStringLiteral("CREATE TABLE %1 (Image int primary key, PolygonID text, ObservedTime text)")
                        .arg(images)))
        return fail(error, QStringLiteral("the image table cannot be created: %1").arg(statementError(query)));

    // Kept prepared across writeSome calls, so each plate only rebinds its values.
    m_insert.reset(new QSqlQuery(m_db));
    if (!prepare(*m_insert,
                 QStringLiteral("INSERT INTO %1 (PolygonID, NormalVectorX, NormalVectorY, NormalVectorZ) "
                                "VALUES (?, ?, ?, ?)")
                     .arg(polygons),
                 QStringLiteral("writing the plates"), error))
        return false;
    // writeSome stops at this count.
    m_plates = m_shape.plateCount();
    return true;
}

bool ProjectWriter::writeSome(int plates, QString* error)
{
    if (!m_insert)
        return fail(error, QStringLiteral("the project \"%1\" was not started").arg(m_project.name));
    // At least one plate per call: with m_written at 0 and plates 2, plates 1 and 2 are written
    // and m_written ends at 2. On failure m_written stays at the failing plate's index, so a
    // further call starts with that plate again.
    const int end = std::min(m_written + std::max(plates, 1), m_plates);
    for (; m_written < end; ++m_written) {
        const int p = m_written + 1;
        // Plates are numbered from 1; the three components of the normal are written as text with
        // normalText.
        const double* n = m_shape.normal(p);
        m_insert->bindValue(0, p);
        m_insert->bindValue(1, ObservationStore::normalText(n[0]));
        m_insert->bindValue(2, ObservationStore::normalText(n[1]));
        m_insert->bindValue(3, ObservationStore::normalText(n[2]));
        if (!run(*m_insert, QStringLiteral("writing plate %1").arg(p), error))
            return false;
    }
    return true;
}

// Every entry ends with a comma: "" or "NULL" plus a.img gives "a.img,"; "a.img," gives
// "a.img,b.img,"; "a.img" gives "a.img,b.img,".
QString appendedImageList(const QVariant& stored, const QString& imagePath)
{
    // A list written elsewhere may lack the separator after its last entry,
    // or be SQL NULL or empty; its entries stay exactly as they are.
    const QString list = stored.isNull() ? QString() : stored.toString();
    const QString entry = imagePath + QLatin1Char(',');
    if (list.isEmpty() || list == QLatin1String("NULL"))
        return entry;
    if (list.endsWith(QLatin1Char(',')))
        return list + entry;
    return list + QLatin1Char(',') + entry;
}

ImageRecorder::ImageRecorder(QSqlDatabase database, const QString& project, const QString& imagePath,
                             const QString& observedTime, const QVector<int>& plates)
    : m_db(database), m_project(project), m_path(imagePath), m_time(observedTime), m_plates(plates)
{
}

ImageRecorder::~ImageRecorder() = default;

// Must run before writeSome: after the checks it inserts the image row, then prepares the select
// and update that append the path to each plate's list.
bool ImageRecorder::start(QString* error)
{
    const ObservationStore store(m_db);
    if (!m_db.isOpen())
        return fail(error, QStringLiteral("no database is open"));
    if (m_project.isEmpty())
        return fail(error, QStringLiteral("no project is chosen"));
    // Table lookup ignores case, as SQLite itself does for table names.
    if (!store.tableExists(ObservationStore::polygonTable(m_project))
        || !store.tableExists(ObservationStore::imageTable(m_project)))
        return fail(error, QStringLiteral("the project \"%1\" has no tables in this database").arg(m_project));
    // Its row keeps the first time and plates, so the lists must too.
    if (!store.canRecordImage(m_project, m_path, error))
        return false;

    const QString polygons = ObservationStore::quotedIdentifier(ObservationStore::polygonTable(m_project));
    const QString images = ObservationStore::quotedIdentifier(ObservationStore::imageTable(m_project));
    const QString what = QStringLiteral("recording %1").arg(m_path);
    QSqlQuery insert(m_db);
    if (!prepare(insert, QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(images), what, error))
        return false;
    // The plates are stored as "3,17,42"; the image's path is the key of its row.
    insert.addBindValue(text(m_path));
    insert.addBindValue(text(ObservationStore::plateListText(m_plates)));
    insert.addBindValue(text(m_time));
    if (!run(insert, what, error))
        return false;

    m_select.reset(new QSqlQuery(m_db));
    m_update.reset(new QSqlQuery(m_db));
    m_select->setForwardOnly(true);
    // A plate may stand in more than one row of a file written elsewhere:
    // each row keeps its own entries, so each is updated on its own. A table
    // without row ids has its PolygonID as key, which makes it one row.
    m_byRowId = m_select->prepare(
        QStringLiteral("SELECT rowid, ImageList FROM %1 WHERE PolygonID = ? ORDER BY rowid").arg(polygons));
    // When the rowid select prepares, updates target single rows by rowid; otherwise the same
    // select and update are prepared keyed by PolygonID.
    if (m_byRowId) {
        if (!prepare(*m_update, QStringLiteral("UPDATE %1 SET ImageList = ? WHERE rowid = ?").arg(polygons), what,
                     error))
            return false;
    } else if (!prepare(*m_select, QStringLiteral("SELECT PolygonID, ImageList FROM %1 WHERE PolygonID = ?").arg(polygons),
                        what, error)
               || !prepare(*m_update, QStringLiteral("UPDATE %1 SET ImageList = ? WHERE PolygonID = ?").arg(polygons),
                           what, error)) {
        return false;
    }
    // Gates writeSome, which fails until start has succeeded.
    m_started = true;
    return true;
}

bool ImageRecorder::writeSome(int plates, QString* error)
{
    if (!m_started)
        return fail(error, QStringLiteral("recording %1 was not started").arg(m_path));
    const QString what = QStringLiteral("recording %1").arg(m_path);
    // Steps through m_plates from m_written, at least one plate per call; a plate with no row in
    // the plate table selects nothing and is passed over.
    const int end = std::min(m_written + std::max(plates, 1), int(m_plates.size()));
    for (; m_written < end; ++m_written) {
        const int p = m_plates.at(m_written);
        m_select->bindValue(0, p);
        if (!run(*m_select, what, error))
            return false;
        // The rows are read before any is written: a row the update changes
        // must not move under a statement still stepping.
        QVector<QPair<QVariant, QVariant>> rows;
        while (m_select->next())
            rows.append({m_select->value(0), m_select->value(1)});
        // Releases the select's statement before the updates run against the same table.
        m_select->finish();
        for (const auto& row : qAsConst(rows)) {
            m_update->bindValue(0, appendedImageList(row.second, m_path));
            m_update->bindValue(1, row.first);
            if (!run(*m_update, what, error))
                return false;
        }
    }
    return true;
}

// The whole plate list goes in one writeSome call; in OneTransaction mode the image row and every
// list update are kept or dropped together.
bool ObservationStore::recordImage(const QString& project, const QString& imagePath, const QString& observedTime,
                                   const QVector<int>& plates, QString* error, StoreWriteMode mode)
{
    if (!m_db.isOpen())
        return fail(error, QStringLiteral("no database is open"));
    WriteGroup group(m_db, mode);
    if (!group.begin(error))
        return false;
    ImageRecorder recorder(m_db, project, imagePath, observedTime, plates);
    if (!recorder.start(error) || !recorder.writeSome(plates.size(), error))
        return false;
    return group.commit(error);
}

QString ObservationStore::commaRefusal(const QString& imagePath)
{
    return QStringLiteral("%1: the path holds a comma, which separates the images in the plate lists; "
                          "rename the file or its folder without one")
        .arg(imagePath);
}

// Names the stored spelling when it differs from the path given.
QString ObservationStore::duplicateRefusal(const QString& project, const QString& imagePath,
                                           const QString& recorded)
{
    if (recorded == imagePath)
        return QStringLiteral("%1 is already in the project \"%2\"; it is not added twice").arg(imagePath, project);
    return QStringLiteral("%1 is the file already in the project \"%2\" as %3; it is not added twice")
        .arg(imagePath, project, recorded);
}

// True means the lookup ran, not that the image was found: `recorded` is empty when the file is
// not in the project, else its stored path. An exact key match is tried first, then every stored
// path is compared by fileIdentity, so the cost grows with the number of images.
bool ObservationStore::recordedAs(const QString& project, const QString& imagePath, QString* recorded,
                                  QString* error) const
{
    recorded->clear();
    QSqlQuery query(m_db);
    const QString what = QStringLiteral("looking up %1").arg(imagePath);
    const QString images = quotedIdentifier(imageTable(project));
    if (!prepare(query, QStringLiteral("SELECT Image FROM %1 WHERE Image = ?").arg(images), what, error))
        return false;
    query.addBindValue(text(imagePath));
    if (!run(query, what, error))
        return false;
    if (query.next()) {
        *recorded = imagePath;
        return true;
    }
    // Another spelling of a recorded file: the paths are compared by the
    // file each names, and the stored one is kept as it was given.
    const QString file = fileIdentity(imagePath);
    // The plain exec replaces the prepared statement on the same query object.
    if (!query.exec(QStringLiteral("SELECT Image FROM %1").arg(images)))
        return fail(error, QStringLiteral("%1 failed: %2").arg(what, statementError(query)));
    while (query.next()) {
        const QString stored = query.value(0).toString();
        if (fileIdentity(stored) == file) {
            *recorded = stored;
            return true;
        }
    }
    return true;
}

// False with a reason for a path holding a comma, a failed lookup, or a file already recorded
// under any spelling.
bool ObservationStore::canRecordImage(const QString& project, const QString& imagePath, QString* error) const
{
    if (imagePath.contains(QLatin1Char(',')))
        return fail(error, commaRefusal(imagePath));
    QString recorded;
    if (!recordedAs(project, imagePath, &recorded, error))
        return false;
    if (!recorded.isEmpty())
        return fail(error, duplicateRefusal(project, imagePath, recorded));
    return true;
}

// Read by position as path, plates and observed time, in the order SQLite returns for SELECT *.
QVector<ImageRecord> ObservationStore::images(const QString& project, QString* error) const
{
    QVector<ImageRecord> rows;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT * FROM %1").arg(quotedIdentifier(imageTable(project))))) {
        fail(error, QStringLiteral("the images of \"%1\" cannot be listed: %2").arg(project, statementError(query)));
        return rows;
    }
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    return rows;
}

QStringList ObservationStore::imagePaths(const QString& project, QString* error) const
{
    QStringList paths;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // In the order of the table, as images() lists them (the path column
    // alone could be read from its index, in the order of the paths); a
    // table without row ids is in the order of its key either way.
    const QString table = quotedIdentifier(imageTable(project));
    // A table without row ids has no rowid column, so the first statement fails there and the
    // plain select runs; on failure the error comes from the second attempt.
    if (!query.exec(QStringLiteral("SELECT Image FROM %1 ORDER BY rowid").arg(table))
        && !query.exec(QStringLiteral("SELECT Image FROM %1").arg(table))) {
        fail(error, QStringLiteral("the images of \"%1\" cannot be listed: %2").arg(project, statementError(query)));
        return paths;
    }
    while (query.next())
        paths << query.value(0).toString();
    return paths;
}

// One lookup per plate; a plate without a row is left out of the map, and a plate in several rows
// contributes only the first row's list here.
QStringList ObservationStore::imagesCoveringPlates(const QString& project, const QVector<int>& plates,
                                                   QString* error) const
{
    QMap<int, QString> lists;
    QSqlQuery query(m_db);
    if (!query.prepare(QStringLiteral("SELECT ImageList FROM %1 WHERE PolygonID = ?")
                           .arg(quotedIdentifier(polygonTable(project))))) {
        fail(error, QStringLiteral("the plates of \"%1\" cannot be read: %2").arg(project, statementError(query)));
        return {};
    }
    for (int p : plates) {
        query.bindValue(0, p);
        if (!query.exec()) {
            fail(error, QStringLiteral("the plates of \"%1\" cannot be read: %2").arg(project, statementError(query)));
            return {};
        }
        if (query.next())
            lists.insert(p, query.value(0).toString());
    }
    return PlateImageMap::fromLists(lists).imagesCovering(plates);
}

// Reads 4096 rows per step; any failure yields an empty map with the error set.
PlateImageMap ObservationStore::plateImageMap(const QString& project, QString* error) const
{
    PlateMapReader reader(m_db, project);
    if (!reader.start(error))
        return PlateImageMap();
    while (!reader.atEnd())
        if (!reader.readSome(4096, error))
            return PlateImageMap();
    return reader.map();
}

qint64 ObservationStore::dataVersion() const
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next())
        return -1;
    bool ok = false;
    const qint64 version = query.value(0).toLongLong(&ok);
    return ok ? version : -1;
}

PlateMapReader::PlateMapReader(QSqlDatabase database, const QString& project) : m_db(database), m_project(project) {}

PlateMapReader::~PlateMapReader() = default;

// Resets the map, counters and end flag, so a reader can be started again.
bool PlateMapReader::start(QString* error)
{
    m_map = PlateImageMap();
    m_read = 0;
    m_atEnd = false;
    const QString failure = QStringLiteral("the plates of \"%1\" cannot be read: %2");
    m_query.reset(new QSqlQuery(m_db));
    QSqlQuery& query = *m_query;
    // Rows read once need no copy kept for stepping back; the plate lists
    // of a mission run to gigabytes.
    query.setForwardOnly(true);
    // The images numbered in recording order first, so that the lists,
    // which grow in that order, need no order of their own. A table that
    // cannot be read this way only costs the map that saving.
    const QString images = ObservationStore::quotedIdentifier(ObservationStore::imageTable(m_project));
    if (query.exec(QStringLiteral("SELECT Image FROM %1 ORDER BY rowid").arg(images))
        || query.exec(QStringLiteral("SELECT Image FROM %1").arg(images))) {
        while (query.next())
            m_map.imageNumber(query.value(0).toString());
    }
    const QString polygons = ObservationStore::quotedIdentifier(ObservationStore::polygonTable(m_project));
    // The count only gauges the progress: a read that finds more or fewer
    // rows still reads them all.
    if (query.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(polygons)) && query.next())
        m_rows = query.value(0).toInt();
    // On success the query is left before the first plate row for readSome to step; on failure it
    // is dropped, so readSome reports the plates as not being read.
    if (!query.exec(QStringLiteral("SELECT PolygonID, ImageList FROM %1").arg(polygons))) {
        const QString why = failure.arg(m_project, statementError(query));
        m_query.reset();
        return fail(error, why);
    }
    return true;
}

// Reads up to `rows` rows, at least one. At the end of the rows the query is dropped and atEnd
// set; its last error tells a finished read from a failed one.
bool PlateMapReader::readSome(int rows, QString* error)
{
    if (!m_query)
        return fail(error, QStringLiteral("the plates of \"%1\" are not being read").arg(m_project));
    for (int n = std::max(rows, 1); n > 0; --n) {
        if (!m_query->next()) {
            const QSqlError why = m_query->lastError();
            m_query.reset();
            m_atEnd = true;
            if (why.type() != QSqlError::NoError)
                return fail(error, QStringLiteral("the plates of \"%1\" cannot be read: %2")
                                       .arg(m_project, why.text().trimmed()));
            return true;
        }
        // A plate in more than one row (a file written elsewhere) lists the
        // images of every row, as Add images keeps them all.
        const int plate = m_query->value(0).toString().toInt(nullptr, 10);
        if (m_map.hasPlate(plate))
            m_map.appendPlateList(plate, m_query->value(1).toString());
        else
            m_map.setPlateList(plate, m_query->value(1).toString());
        ++m_read;
    }
    return true;
}

// Fails when the image is not in the project; the stored list is split on commas, so an empty list
// yields one empty entry.
bool ObservationStore::platesOfImage(const QString& project, const QString& imagePath, QStringList* plates,
                                     QString* error) const
{
    QSqlQuery query(m_db);
    if (!query.prepare(
            QStringLiteral("SELECT PolygonID FROM %1 WHERE Image = ?").arg(quotedIdentifier(imageTable(project)))))
        return fail(error,
                    QStringLiteral("the images of \"%1\" cannot be read: %2").arg(project, statementError(query)));
    query.addBindValue(imagePath);
    if (!query.exec())
        return fail(error,
                    QStringLiteral("the images of \"%1\" cannot be read: %2").arg(project, statementError(query)));
    if (!query.next())
        return fail(error, QStringLiteral("the project \"%1\" holds no image %2").arg(project, imagePath));
    *plates = query.value(0).toString().split(QLatin1Char(','));
    return true;
}

// Returns the kept map when it is for this project at the current data_version; otherwise it reads
// the map again and keeps it only when the read gave no error, returning the failed read with its
// error and keeping nothing.
PlateImageMap PlateImageListCache::lists(const ObservationStore& store, const QString& project, QString* error)
{
    const qint64 version = store.dataVersion();
    if (holds(project, version))
        return m_map;
    forget();
    QString why;
    PlateImageMap read = store.plateImageMap(project, &why);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return read;
    }
    keep(project, read, version);
    return m_map;
}

bool PlateImageListCache::holds(const QString& project, qint64 version) const
{
    // version >= 0 makes an unreadable data_version never match, so such a file is read again on
    // every call.
    return m_valid && m_project == project && version >= 0 && version == m_version;
}

void PlateImageListCache::keep(const QString& project, const PlateImageMap& map, qint64 version)
{
    m_map = map;
    m_project = project;
    m_version = version;
    m_valid = true;
}

// Brings the kept map up to date after this connection's own Add images, whose commits leave
// data_version unchanged and so would not trigger a read.
void PlateImageListCache::imageRecorded(const QString& project, const QString& imagePath, const QVector<int>& plates)
{
    if (!m_valid)
        return;
    if (m_project == project)
        m_map.addImage(imagePath, plates);
    else if (m_project.compare(project, Qt::CaseInsensitive) == 0)
        forget(); // the same tables: SQLite ignores the case of table names
}

void PlateImageListCache::forget()
{
    m_valid = false;
    m_version = -1;
    m_project.clear();
    m_map = PlateImageMap();
}

// Sorts the loaded files by suffix, case-insensitively: a .ti counts only when it equals the
// picked kernel by full path or file name, the last .bds is the shape, and every other file joins
// kernelFiles with a trailing comma. For ["a/naif.tls", "b/inst.ti", "c/shape.bds"] with pick
// "inst.ti": kernel b/inst.ti, shape c/shape.bds, kernelFiles "a/naif.tls,", name "inst.ti".
bool projectFromLoadedFiles(const QStringList& loadedFiles, const QString& pickedKernel, const QString& name,
                            ProjectRecord* project, QString* error)
{
    const auto suffixOf = [](const QString& path) { return QFileInfo(path).suffix().toUpper(); };
    QString instrumentKernel;
    QString shape;
    QString others;
    for (const QString& path : loadedFiles) {
        const QString suffix = suffixOf(path);
        if (suffix == QLatin1String("TI")) {
            if (!pickedKernel.isEmpty()
                && (path == pickedKernel || QFileInfo(path).fileName() == pickedKernel))
                instrumentKernel = path;
        } else if (suffix == QLatin1String("BDS")) {
            shape = path;
        } else {
            others += path + QLatin1Char(',');
        }
    }
    if (instrumentKernel.isEmpty())
        return fail(error, QStringLiteral("pick a loaded instrument kernel (.ti) for the project"));
    if (shape.isEmpty())
        return fail(error, QStringLiteral("no DSK shape model (.bds) is loaded"));
    ProjectRecord record;
    record.name = name.isEmpty() ? QFileInfo(instrumentKernel).fileName() : name;
    record.instrumentKernel = instrumentKernel;
    record.shapeModel = shape;
    record.kernelFiles = others;
    *project = record;
    return true;
}
