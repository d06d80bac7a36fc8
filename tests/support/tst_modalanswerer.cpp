// The dialog answerer the GUI tests share: the files it is given reach the
// dialog's caller, and a file that does not exist ends the test at once with
// its name, where the dialog's own "file not found" box would otherwise wait
// unanswered until CTest's timeout.
#include "modalanswerer.h"
#include "qtappsuite.h"

#include "hayabusadata.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

class ModalAnswererTest : public QtAppSuite
{
protected:
    static QStringList openFiles()
    {
        return QFileDialog::getOpenFileNames(nullptr, "Open Kernels", QString(), "All (*)", nullptr,
                                             QFileDialog::DontUseNativeDialog);
    }
};

TEST_F(ModalAnswererTest, ChosenFilesReachTheCaller)
{
    // A folder name with a blank, an apostrophe and letters of two scripts.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QString::fromUtf8("l'\xC3\xA9t\xC3\xA9 \xE8\xA6\xB3\xE6\xB8\xAC"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList files;
    for (const char* name : {"a.bsp", "b c.bc"}) {
        QFile file(folder + "/" + QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        files << file.fileName();
    }

    ModalAnswerer answerer;
    answerer.chooseFiles(files);
    EXPECT_EQ(openFiles(), files);
    ASSERT_EQ(answerer.fileDialogs.size(), 1);
    EXPECT_EQ(answerer.fileDialogs[0].title, "Open Kernels");

    // A name typed into the dialog, relative to the folder it shows.
    answerer.typeNames({"a.bsp"});
    const QString typed = QFileDialog::getOpenFileName(nullptr, "Open Kernel", folder, "All (*)", nullptr,
                                                       QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(typed, files[0]);
}

// The shared data, not a folder of its own: a dying child would leave that behind.
TEST_F(ModalAnswererTest, MissingFileEndsTheTestNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString present = QString::fromStdString(hayabusa::dataPath(hayabusa::lsk));
    const QString missing = QString::fromStdString(hayabusa::dataPath("generic/gone/none.bsp"));
    EXPECT_DEATH(
        {
            ModalAnswerer answerer;
            answerer.chooseFiles({present, missing});
            openFiles();
        },
        "\"Open Kernels\" does not exist: .*gone/none\\.bsp");
    EXPECT_DEATH(
        {
            ModalAnswerer answerer;
            answerer.typeNames({"nothing here.bsp"});
            QFileDialog::getOpenFileName(nullptr, "Open Kernel", QFileInfo(present).path(), "All (*)", nullptr,
                                         QFileDialog::DontUseNativeDialog);
        },
        "\"Open Kernel\" does not exist: .*/nothing here\\.bsp");
}

} // namespace
