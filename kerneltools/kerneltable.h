#ifndef KERNELTABLE_H
#define KERNELTABLE_H

// The rows that the loaded-kernel list and the kernel dialog share: a shown
// name, the toolkit's type and a Load box, and the load or unload a box asks
// for.

#include <QObject>
#include <QString>

class QSignalMapper;
class QTableWidget;

// Fills a row: column 0 the shown name, column 1 the kernel type, column 2 a
// Load box in the given state, mapped to the row. The box is set before it is
// connected, so placing it loads nothing. Returns the type.
QString fillKernelRow(QTableWidget* table, int row, const QString& path, bool checked, QSignalMapper* mapper);

// Hands a frames, leapseconds or spacecraft-clock kernel on through the
// window's signal of that kind; other kinds go nowhere.
template <typename Window>
void announceKernel(Window* window, const QString& type, const QString& path)
{
    if (type == "FK")
        emit window->setFKFile_signal(path);
    else if (type == "LSK")
        emit window->setLSKFile_signal(path);
    else if (type == "SCLK")
        emit window->setSCLKFile_signal(path);
}

// What a row's Load box did to its kernel.
enum class KernelSwitch { Nothing, Loaded, Unloaded, Refused };

// Loads the kernel when the row's box is checked, else unloads it. A file
// that is not there is not loaded: the toolkit would list it all the same.
// A file the kernel check refuses is not loaded either: its box is cleared
// and a warning names it and says why (Refused). While work holds the
// kernel pool (kernelpoolhold.h) nothing is loaded or unloaded: the box goes
// back and a warning says why (Refused).
KernelSwitch switchKernel(QTableWidget* table, int row, const QString& path);

#endif
