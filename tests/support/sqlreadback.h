#ifndef SQLREADBACK_H
#define SQLREADBACK_H

// Reads a database file with plain SQL on a connection of its own, apart
// from whatever connection the application keeps open on it.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVector>

class SqlReadBack
{
public:
    explicit SqlReadBack(const QString& path)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName());
        m_db.setDatabaseName(path);
        m_open = m_db.open();
    }

    ~SqlReadBack()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName());
    }

    SqlReadBack(const SqlReadBack&) = delete;
    SqlReadBack& operator=(const SqlReadBack&) = delete;

    bool isOpen() const { return m_open; }

    // Every row of the statement's result, each as its column values; empty
    // when the statement fails.
    QVector<QVariantList> rows(const QString& sql) const
    {
        QVector<QVariantList> result;
        QSqlQuery q(m_db);
        if (!q.exec(sql))
            return result;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            result << row;
        }
        return result;
    }

    // The first column of every row, as text.
    QStringList column(const QString& sql) const
    {
        QStringList values;
        for (const QVariantList& row : rows(sql))
            values << row.value(0).toString();
        return values;
    }

private:
    static QString connectionName() { return QStringLiteral("test-readback"); }

    QSqlDatabase m_db;
    bool m_open = false;
};

#endif
