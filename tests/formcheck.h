// Helpers for the window tests: a table of expected form properties, and
// signal/slot look-ups by the exact signature a connection string spells.
#ifndef QUILL_TESTS_FORMCHECK_H
#define QUILL_TESTS_FORMCHECK_H

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <vector>

struct FormProperty
{
    const char* objectName; // empty: the window itself
    const char* className;
    const char* property;
    QVariant expected;
};

// Returns a description of every mismatch, empty when the form matches.
inline QString checkForm(QObject* window, const std::vector<FormProperty>& table)
{
    QString problems;
    for (const FormProperty& row : table) {
        QObject* object = QString(row.objectName).isEmpty() || window->objectName() == row.objectName
                              ? window
                              : window->findChild<QObject*>(row.objectName);
        if (!object) {
            problems += QString("missing object %1\n").arg(row.objectName);
            continue;
        }
        if (!object->inherits(row.className)) {
            problems += QString("%1 is a %2, not a %3\n")
                            .arg(row.objectName, object->metaObject()->className(), row.className);
            continue;
        }
        if (!row.property)
            continue;
        const QVariant actual = object->property(row.property);
        if (actual != row.expected)
            problems += QString("%1.%2 = %3, expected %4\n")
                            .arg(row.objectName, row.property, actual.toString(), row.expected.toString());
    }
    return problems;
}

enum class Member { Signal, Slot };
struct MemberSignature
{
    Member kind;
    const char* signature;
};

// Signatures are normalized as a connection string would be; normalization
// keeps typedef names, so "SpiceDouble" must be declared as "SpiceDouble".
inline QString checkMembers(const QMetaObject* meta, const std::vector<MemberSignature>& members)
{
    QString problems;
    for (const MemberSignature& m : members) {
        const QByteArray normalized = QMetaObject::normalizedSignature(m.signature);
        const int index = m.kind == Member::Signal ? meta->indexOfSignal(normalized) : meta->indexOfSlot(normalized);
        if (index < 0)
            problems += QString("%1 has no %2 %3\n")
                            .arg(meta->className(), m.kind == Member::Signal ? "signal" : "slot",
                                 QString::fromLatin1(normalized));
    }
    return problems;
}

#endif
