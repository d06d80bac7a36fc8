#ifndef SLOTBINDING_H
#define SLOTBINDING_H

class QObject;

// Binds each slot of `receiver` named "on_" + object name + "_" + signal name
// to that signal of the object of that name (`receiver` itself or one of its
// descendants), as QMetaObject::connectSlotsByName does: the first signal of
// that name whose parameters begin with the slot's, each slot once. Unlike
// it, it prints nothing for a slot whose object the form lacks (an operation
// bound to nothing) or that fits several overloads of the signal, where the
// first is the one meant: those notes read as faults at every start. Forms
// whose windows use it are compiled without their own by-name binding.
void bindSlotsByName(QObject* receiver);

#endif
