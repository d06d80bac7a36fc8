#include "observationstore.h"

namespace {
const QString notReady = QStringLiteral("the observation store is not available yet");
bool fail(QString* error)
{
    if (error)
        *error = notReady;
    return false;
}
}

ObservationStore::ObservationStore(QSqlDatabase database) : m_db(database) {}

bool ObservationStore::ensureProjectsTable(QString* error) { return fail(error); }

QVector<ProjectRecord> ObservationStore::projects(QString* error) const
{
    fail(error);
    return {};
}

bool ObservationStore::nameInUse(const QString&) const { return false; }

bool ObservationStore::makeProject(const ProjectRecord&, const DskShape&, QString* error,
                                   const std::function<void(int, int)>&, StoreWriteMode)
{
    return fail(error);
}

bool ObservationStore::recordImage(const QString&, const QString&, const QString&, const QVector<int>&, QString* error,
                                   StoreWriteMode)
{
    return fail(error);
}

QVector<ImageRecord> ObservationStore::images(const QString&, QString* error) const
{
    fail(error);
    return {};
}

QStringList ObservationStore::imagesCoveringPlates(const QString&, const QVector<int>&, QString* error) const
{
    fail(error);
    return {};
}

QMap<int, QString> ObservationStore::plateImageLists(const QString&, QString* error) const
{
    fail(error);
    return {};
}

bool ObservationStore::platesOfImage(const QString&, const QString&, QStringList*, QString* error) const
{
    return fail(error);
}

QString ObservationStore::quotedIdentifier(const QString& name) { return name; }

QString ObservationStore::normalText(double) { return {}; }

QString ObservationStore::plateListText(const QVector<int>&) { return {}; }

bool ObservationStore::tableExists(const QString&) const { return false; }

bool projectFromLoadedFiles(const QStringList&, const QString&, const QString&, ProjectRecord*, QString* error)
{
    return fail(error);
}
