#ifndef SETUPFILELOCK_H
#define SETUPFILELOCK_H

#include <QString>

#include <memory>

class QLockFile;

// Keeps a setup file to one kernel run at a time, from the writing of the
// setup file to the end of the program that reads it: another window, in
// this application or in another one started in the same folder, would
// otherwise rewrite it under the running program, which would then make its
// kernel from the other window's setup (another instrument's id, say). The
// lock is the file "<setup file>.lock" beside it, present while it is held;
// one left by a process of this computer that was killed is taken over, and
// so is one that names no holder (empty or unreadable) once it is a few
// seconds old. One made on another computer sharing the folder is left: the
// refusal names it, its host and process, and how to clear it.
class SetupFileLock
{
public:
    explicit SetupFileLock(const QString& setupPath = QString());
    ~SetupFileLock();
    SetupFileLock(const SetupFileLock&) = delete;
    SetupFileLock& operator=(const SetupFileLock&) = delete;

    void setSetupPath(const QString& setupPath);
    // Takes the lock; false, with `error` naming the setup file, its lock file
    // and who holds it, when another holder has it. True at once when this one
    // holds it; true without a lock when no lock file can be made in the setup
    // file's folder, where the setup file's own write then fails with the
    // cause.
    bool acquire(QString* error);
    void release();
    bool held() const;

private:
    QString lockPath() const;
    // Names no holder (empty, unreadable) and is older than a holder takes to
    // write its name.
    bool isLeftover() const;
    bool removeLeftover();
    QString refusal() const;

    QString path;
    std::unique_ptr<QLockFile> lock;
};

#endif
