#ifndef KERNELPOOLHOLD_H
#define KERNELPOOLHOLD_H

// Work that runs over many turns of the event loop and computes with the
// kernels in force when it began (the database window's Add images, which
// places image after image in timer pieces) holds the toolkit's kernel pool
// for its life: a load or unload in between would give its later results
// another geometry without a word. Every road that loads or unloads kernels
// asks kernelPoolRefusal() first and, when it says something, shows it and
// changes nothing.
//
// A road that forgets to ask still changes the generation (furnishWhole and
// unloadKernel bump it), so the holder can see the change and stop.
// GUI thread only, like every toolkit call of the application.

#include <QString>
#include <QtGlobal>

class KernelPoolHold
{
public:
    // `doing` says what holds the pool, as the refusal names it: "the
    // database window is adding images with the loaded data set".
    explicit KernelPoolHold(const QString& doing);
    ~KernelPoolHold();
    KernelPoolHold(const KernelPoolHold&) = delete;
    KernelPoolHold& operator=(const KernelPoolHold&) = delete;

    const QString& doing() const { return m_doing; }

private:
    QString m_doing;
};

// Empty while nothing holds the pool; else the message that refuses a load
// or an unload, naming what holds it.
QString kernelPoolRefusal();

// How many times the pool may have changed since the process began.
quint64 kernelPoolGeneration();
// Called by whatever changes the pool (see furnishWhole, unloadKernel).
void noteKernelPoolChange();

#endif
