#ifndef VETTEDDAMAGE_H
#define VETTEDDAMAGE_H

// A table of damaged kernels put through the kernel check at once: every
// row's copy is written, judged, and a row meant to be refused must be
// refused with its reason. What else a row's verdict must show, the caller
// says in `then`.

#include "kernelvetter.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstddef>

namespace vetteddamage {

// `write(row, folder)` gives the path of the row's copy, or an empty one
// where it could not be made; `then(row, verdict, path)` runs for each row.
template <typename Row, std::size_t N, typename Write, typename Then>
void checkRows(const Row (&rows)[N], const QString& folder, Write write, Then then)
{
    QStringList paths;
    for (const Row& row : rows) {
        paths << write(row, folder);
        ASSERT_FALSE(paths.last().isEmpty()) << row.name;
    }
    const QVector<KernelVerdict> verdicts = KernelVetter().check(paths);
    ASSERT_EQ(verdicts.size(), paths.size());
    for (int i = 0; i < paths.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        if (row.expect == decltype(row.expect)::Refused) {
            EXPECT_FALSE(verdicts[i].accepted);
            EXPECT_TRUE(verdicts[i].reason.contains(QLatin1String(row.reasonPart))) << verdicts[i].reason.toStdString();
        }
        then(row, verdicts[i], paths[i]);
    }
}

} // namespace vetteddamage

#endif
