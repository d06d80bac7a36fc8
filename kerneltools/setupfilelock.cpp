#include "setupfilelock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

namespace {
// QLockFile writes its holder's name right after it makes the file: only a
// holder that ended in between (a crash, a power cut before the words
// reached the disk) leaves it empty for longer than this.
constexpr qint64 leftoverAgeMs = 5000;

// Both ways, as QLockFile judges age: a lock dated in the future by a clock
// set wrong must not last for good either.
qint64 ageMs(const QString& file)
{
    return qAbs(QFileInfo(file).lastModified().msecsTo(QDateTime::currentDateTimeUtc()));
}
} // namespace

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

QString SetupFileLock::lockPath() const
{
    return path + ".lock";
}

bool SetupFileLock::isLeftover() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    return QFileInfo::exists(lockPath()) && !lock->getLockInfo(&pid, &host, &application)
           && ageMs(lockPath()) > leftoverAgeMs;
}

bool SetupFileLock::removeLeftover()
{
    if (!QFileInfo::exists(lockPath()))
        return true;
    if (!isLeftover())
        return false;
    // Two Creates removing the same leftover at once: the later removal could
    // take the lock the earlier one has just made. Removers take turns under
    // the guard QLockFile itself uses for stale locks, and look again there.
    QLockFile guard(lockPath() + ".rmlock");
    if (!guard.tryLock(0) || !isLeftover())
        return false;
    // The removal takes the file's system lock first, which a holder still
    // writing its name holds: that holder keeps its file.
    return lock->removeStaleLockFile();
}

QString SetupFileLock::refusal() const
{
    // In full, for a user who may have to delete it from another folder.
    const QString lockFile = QFileInfo(lockPath()).absoluteFilePath();
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock->getLockInfo(&pid, &host, &application)) {
        if (QFileInfo::exists(lockFile) && !isLeftover())
            return QString("The setup file %1 is in use: its lock file %2 was made a moment ago and does not name "
                           "its holder yet. Nothing was written: Create again in a few seconds.")
                .arg(path, lockFile);
        return QString("The setup file %1 is locked by the lock file %2, which names no holder and cannot be "
                       "removed. Nothing was written. If no kernel is being made from %1, delete %2 and Create "
                       "again.")
            .arg(path, lockFile);
    }
    const QString program = application.isEmpty() ? QString("a program") : application;
    // QLockFile cannot tell whether a process of another computer (one
    // sharing this folder) still runs, and never judges its lock stale.
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return QString("The setup file %1 is locked from the computer %2: its lock file %3 was made there by %4 "
                       "(process %5). Nothing was written. If no kernel is being made from %1 on %2 (that program "
                       "has ended, or that computer was stopped while it ran), delete %3 and Create again.")
            .arg(path, host, lockFile, program)
            .arg(pid);
    const QString holder = pid == QCoreApplication::applicationPid()
                               ? QString(" by another window of this application")
                               : QString(" by %1 (process %2)").arg(program).arg(pid);
    return QString("The setup file %1 is in use%2, which is making a kernel from it in this folder (its lock file "
                   "is %3). Nothing was written: Create again once that kernel is made.")
        .arg(path, holder, lockFile);
}

bool SetupFileLock::acquire(QString* error)
{
    if (held())
        return true;
    lock = std::make_unique<QLockFile>(lockPath());
    // A kernel run may take longer than any fixed time: only a lock whose
    // process is gone is stale, or one that names no holder (removeLeftover).
    lock->setStaleLockTime(0);
    bool taken = lock->tryLock(0);
    if (!taken && lock->error() == QLockFile::LockFailedError && removeLeftover())
        taken = lock->tryLock(0);
    if (taken)
        return true;
    if (lock->error() != QLockFile::LockFailedError) {
        // No lock file can be made beside the setup file (a missing folder,
        // no permission): the setup file cannot be written there either, and
        // its write says why in the system's words.
        lock.reset();
        return true;
    }
    if (error)
        *error = refusal();
    lock.reset();
    return false;
}

void SetupFileLock::release()
{
    if (lock)
        lock->unlock();
    lock.reset();
}
