#include "setupfilelock.h"

#include <QCoreApplication>
#include <QLockFile>

SetupFileLock::SetupFileLock(const QString& setupPath) : path(setupPath) {}

SetupFileLock::~SetupFileLock() = default;

void SetupFileLock::setSetupPath(const QString& setupPath)
{
    release();
    path = setupPath;
}

bool SetupFileLock::held() const
{
    return lock && lock->isLocked();
}

bool SetupFileLock::acquire(QString* error)
{
    if (held())
        return true;
    lock = std::make_unique<QLockFile>(path + ".lock");
    // A kernel run may take longer than any fixed time: only a lock whose
    // process is gone is stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return true;
    if (lock->error() != QLockFile::LockFailedError) {
        // No lock file can be made beside the setup file (a missing folder,
        // no permission): the setup file cannot be written there either, and
        // its write says why in the system's words.
        lock.reset();
        return true;
    }
    QString holder;
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock->getLockInfo(&pid, &host, &application))
        holder = pid == QCoreApplication::applicationPid()
                     ? QString(" by another window of this application")
                     : QString(" by %1 (process %2)").arg(application.isEmpty() ? QString("a program") : application)
                           .arg(pid);
    if (error)
        *error = QString("The setup file %1 is in use%2, which is making a kernel from it in this folder. "
                         "Nothing was written: Create again once that kernel is made.")
                     .arg(path, holder);
    lock.reset();
    return false;
}

void SetupFileLock::release()
{
    if (lock)
        lock->unlock();
    lock.reset();
}
