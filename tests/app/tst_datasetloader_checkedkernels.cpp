// Sound kernels the kernel check once turned away, loaded as the main window
// loads them: a type 10 SPK beside the data set's leapseconds, and an SPK of
// more bodies than the loader's list holds, whose bodies it must still list.
#include "datasetloader.h"
#include "spicetoolkit.h"

#include "../support/damagedkernels.h"
#include "../support/hayabusadata.h"
#include "../support/manybodyspk.h"
#include "../support/opendescriptors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <ostream>

void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

QString shared(const char* relative) { return QString::fromStdString(hayabusa::dataPath(relative)); }

QStringList warningsOf(const DataSetLoadEvents& events)
{
    QStringList out;
    for (const DataSetLoadEvent& e : events) {
        if (e.kind == DataSetLoadEvent::Warning)
            out << e.text + QStringLiteral(": ") + e.lines.join(QStringLiteral(" | "));
    }
    return out;
}

class CheckedKernelsLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kclear_c();
        erract_c("SET", 0, const_cast<SpiceChar*>("IGNORE"));
        ASSERT_TRUE(tmp.isValid());
    }
    void TearDown() override { kclear_c(); }

    QTemporaryDir tmp;
    DataSetLoadState state;
};

// Checked with the batch's leapseconds, the two-line elements pass and load;
// a later load, whose leapseconds an earlier one brought, passes them too.
TEST_F(CheckedKernelsLoad, ATypeTenSpkLoadsWithTheDataSetsLeapseconds)
{
    const QString lsk = shared(hayabusa::lsk);
    const QString elements = damagedkernels::fixture("spk-type10-valid-refused.bsp");
    DataSetLoader loader(state);
    const DataSetLoadEvents events = loader.load({lsk, elements});
    EXPECT_EQ(warningsOf(events), QStringList());
    EXPECT_TRUE(state.loadedKernels.contains(elements)) << state.loadedKernels.join(' ').toStdString();

    const QString copy = tmp.filePath(QStringLiteral("elements again.bsp"));
    ASSERT_TRUE(QFile::copy(elements, copy));
    const DataSetLoadEvents later = DataSetLoader(state).load({copy});
    EXPECT_EQ(warningsOf(later), QStringList());
    EXPECT_TRUE(state.loadedKernels.contains(copy));
}

// 10,001 bodies: the check passes the file, and the loader lists the first
// 1,024 of them (its list's room), not none, leaving the file open only as
// its load holds it.
TEST_F(CheckedKernelsLoad, AnSpkOfMoreBodiesThanTheListHoldsListsTheFirst)
{
    const QString many = tmp.filePath(QStringLiteral("ten thousand and one bodies.bsp"));
    ASSERT_TRUE(manybodyspk::write(many, 10001));
    erract_c("SET", 0, const_cast<SpiceChar*>("IGNORE"));
    const DataSetLoadEvents events = DataSetLoader(state).load({shared(hayabusa::lsk), many});
    EXPECT_EQ(warningsOf(events), QStringList());
    ASSERT_TRUE(state.loadedKernels.contains(many));
    ASSERT_EQ(state.spkObjectIds.size(), 1024);
    EXPECT_EQ(state.spkObjectIds.first(), 2100000);
    EXPECT_EQ(state.spkObjectIds.last(), 2100000 + 1023);
    EXPECT_EQ(descriptorsOn(many), 1);
    unload_c(QFile::encodeName(many).constData());
    EXPECT_EQ(descriptorsOn(many), 0);
}

} // namespace
