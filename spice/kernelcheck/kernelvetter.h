#ifndef KERNELVETTER_H
#define KERNELVETTER_H

// Kernels are read first by the `kernelcheck` program, in a process of its
// own, before the application's toolkit loads them: the toolkit can abort or
// hang on a damaged file, and neither may take the application with it. The
// program reports each file as it goes; a run that dies or stalls is ended
// and started again on the files after the one it was reading.
//
// QtCore only; the toolkit is not touched here.

#include <QString>
#include <QStringList>
#include <QVector>

struct KernelVerdict
{
    bool accepted = false;
    QString reason; // why a refused file was refused
};

class KernelVetter
{
public:
    // The program found beside the application, else the one the build made.
    explicit KernelVetter(const QString& program = defaultProgram());

    // One verdict per path, in order. A file the program stopped on, or did
    // not finish within timeLimitSeconds(file), is refused with the words
    // "the toolkit stopped reading it" or "reading it did not finish in N s";
    // a failure the toolkit reported is refused with its message. For a
    // file a text kernel names, the text kernel is refused and the reason
    // reads "<file>, named by <text kernel>: <why>".
    //
    // leapseconds, when given, is the leapseconds kernel the files will be
    // loaded with: the program checks it first and, when it passes, reads
    // every SPK with it loaded (a type 10 segment cannot be evaluated
    // without one); the pool is otherwise emptied between files.
    QVector<KernelVerdict> check(const QStringList& paths, const QString& leapseconds = QString()) const;

    // The verdict of one file, for the places that open files one at a time.
    KernelVerdict check(const QString& path) const;

    // Seconds a file may take: five, and a second more for every 8 MB of
    // it, which is some twenty times what the check needs on a quiet core.
    static int timeLimitSeconds(const QString& path);

    // Whether the file says it is a leapseconds kernel ("KPL/LSK" first).
    static bool isLeapsecondsKernel(const QString& path);

    static QString defaultProgram();

private:
    QString m_program;
};

#endif
