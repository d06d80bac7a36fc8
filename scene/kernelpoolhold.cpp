/*
 * Keeps the live holds in a file-level list: each hold adds itself when built and removes itself
 * when destroyed. The refusal names the oldest hold still alive, and the generation is a counter
 * bumped on each noted change.
 */
#include "kernelpoolhold.h"

#include <QObject>

#include <algorithm>
#include <vector>

namespace {
std::vector<const KernelPoolHold*> holds;
quint64 generation = 0;
} // namespace

KernelPoolHold::KernelPoolHold(const QString& doing) : m_doing(doing) { holds.push_back(this); }

KernelPoolHold::~KernelPoolHold() { holds.erase(std::remove(holds.begin(), holds.end(), this), holds.end()); }

QString kernelPoolRefusal()
{
    if (holds.empty())
        return QString();
    return QObject::tr("QUILLNOVA2 can't load or unload kernels now: %1. Load them again when that has "
                       "finished or been cancelled.")
        .arg(holds.front()->doing());
}

quint64 kernelPoolGeneration() { return generation; }

void noteKernelPoolChange() { ++generation; }
