/*
 * Connects a receiver's slots by name through its meta-object. For each slot starting with "on_",
 * the candidates are the receiver and then its descendants, in that order. A candidate matches
 * when the slot name is "on_" + its object name + "_" + a signal name. bindTo scans that object's
 * signals for the first one of that name whose leading parameter types equal the slot's.
 */
#include "slotbinding.h"

#include <QMetaMethod>
#include <QObject>

namespace {

// Compares type names as strings: a slot (int) fits a signal (int, QString), but a slot (int, int)
// fits no signal with one int.
bool parametersBegin(const QMetaMethod& signal, const QMetaMethod& slot)
{
    const QList<QByteArray> signalTypes = signal.parameterTypes();
    const QList<QByteArray> slotTypes = slot.parameterTypes();
    if (slotTypes.size() > signalTypes.size())
        return false;
    for (int k = 0; k < slotTypes.size(); ++k)
        if (slotTypes.at(k) != signalTypes.at(k))
            return false;
    return true;
}

// Connects `slot` to the first fitting signal of `sender` named `signalName`.
bool bindTo(QObject* sender, const QByteArray& signalName, QObject* receiver, const QMetaMethod& slot)
{
    const QMetaObject* meta = sender->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod signal = meta->method(i);
        if (signal.methodType() == QMetaMethod::Signal && signal.name() == signalName
            && parametersBegin(signal, slot))
            return QObject::connect(sender, signal, receiver, slot);
    }
    return false;
}

} // namespace

void bindSlotsByName(QObject* receiver)
{
    // The receiver comes first, so its own signals win over a child that has the same object name.
    QObjectList objects = {receiver};
    for (QObject* child : receiver->findChildren<QObject*>())
        objects << child;
    const QMetaObject* meta = receiver->metaObject();
    for (int j = 0; j < meta->methodCount(); ++j) {
        const QMetaMethod slot = meta->method(j);
        const QByteArray name = slot.name();
        if (slot.methodType() != QMetaMethod::Slot || !name.startsWith("on_"))
            continue;
        for (QObject* object : qAsConst(objects)) {
            const QByteArray objectName = object->objectName().toUtf8();
            const QByteArray prefix = "on_" + objectName + "_";
            // An unnamed object would give the prefix "on__", and a slot equal to the prefix
            // leaves no signal name to look up.
            if (objectName.isEmpty() || !name.startsWith(prefix) || name.size() == prefix.size())
                continue;
            // The break binds each slot at most once. A failed bind moves on to the next object
            // whose name fits.
            if (bindTo(object, name.mid(prefix.size()), receiver, slot))
                break;
        }
    }
}
