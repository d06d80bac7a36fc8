// The dialog answerer the GUI tests share: the files it is given reach the
// dialog's caller, and a file that does not exist ends the test at once with
// its name, where the dialog's own "file not found" box would otherwise wait
// unanswered until CTest's timeout.
#include "modalanswerer.h"
#include "qtappsuite.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

class ModalAnswererTest : public QtAppSuite
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A folder name with a blank, an apostrophe and letters of two scripts.
    QString existing(const QString& name)
    {
        const QString folder = dir.filePath(QString::fromUtf8("l'\xC3\xA9t\xC3\xA9 \xE8\xA6\xB3\xE6\xB8\xAC"));
        QDir().mkpath(folder);
        QFile file(folder + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    }

    static QStringList openFiles()
    {
        return QFileDialog::getOpenFileNames(nullptr, "Open Kernels", QString(), "All (*)", nullptr,
                                             QFileDialog::DontUseNativeDialog);
    }

    QTemporaryDir dir;
};

TEST_F(ModalAnswererTest, ChosenFilesReachTheCaller)
{
    const QStringList files{existing("a.bsp"), existing("b c.bc")};
    ModalAnswerer answerer;
    answerer.chooseFiles(files);
    EXPECT_EQ(openFiles(), files);
    ASSERT_EQ(answerer.fileDialogs.size(), 1);
    EXPECT_EQ(answerer.fileDialogs[0].title, "Open Kernels");

    // A name typed into the dialog, relative to the folder it shows.
    answerer.typeNames({"a.bsp"});
    const QString typed = QFileDialog::getOpenFileName(nullptr, "Open Kernel", QFileInfo(files[0]).path(), "All (*)",
                                                       nullptr, QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(typed, files[0]);
}

TEST_F(ModalAnswererTest, MissingFileEndsTheTestNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString present = existing("a.bsp");
    const QString missing = dir.filePath("gone/none.bsp");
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
