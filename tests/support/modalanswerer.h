#ifndef MODALANSWERER_H
#define MODALANSWERER_H

// Answers the modal dialogs a window opens while a test drives it, as a user
// would: every message box is read and closed with Ok (a question answered
// No, or Yes when asked to), and every file dialog
// gets the files queued for it (typed into its file-name field) or is
// cancelled when none are queued. What each dialog showed is kept.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

class ModalAnswerer : public QObject
{
public:
    struct FileDialogSeen
    {
        QString title;
        QStringList filters;
        QString directory;
    };

    ModalAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { answer(); });
        m_timer.start(30);
    }

    // The next file dialog chooses these files (absolute paths, all in one folder).
    void chooseFiles(const QStringList& paths) { m_files = paths; }
    // The next file dialogs get these names typed into their name fields, one
    // each (a save dialog's new file, say); an empty list cancels them.
    void typeNames(const QStringList& names) { m_typed = names; }

    // Questions (message boxes with Yes and No) are answered Yes when set,
    // No otherwise.
    bool answerYes = false;

    // "title | text" of each message box, in order.
    QStringList messages;
    QVector<FileDialogSeen> fileDialogs;

private:
    void answer()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            messages << box->windowTitle() + " | " + box->text();
            if (QAbstractButton* yes = box->button(QMessageBox::Yes); yes && answerYes)
                yes->click();
            else if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        }
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        fileDialogs.append({dialog->windowTitle(), dialog->nameFilters(), dialog->directory().absolutePath()});
        auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
        // A dialog that keeps refusing the answer is cancelled rather than left hanging.
        if (m_files.isEmpty() || fileDialogs.size() > 8) {
            if (m_typed.isEmpty() || !nameField) {
                dialog->reject();
                return;
            }
            const QString name = m_typed.takeFirst();
            requireExisting(dialog, QDir(dialog->directory()).absoluteFilePath(name));
            nameField->setText(name);
            static_cast<QDialog*>(dialog)->accept();
            return;
        }
        for (const QString& path : qAsConst(m_files))
            requireExisting(dialog, path);
        dialog->setDirectory(QFileInfo(m_files.first()).absolutePath());
        QStringList quoted;
        for (const QString& path : qAsConst(m_files))
            quoted << '"' + QFileInfo(path).fileName() + '"';
        m_files.clear();
        if (nameField)
            nameField->setText(quoted.size() == 1 ? quoted.first().mid(1, quoted.first().size() - 2)
                                                  : quoted.join(' '));
        static_cast<QDialog*>(dialog)->accept();
    }

    // A dialog for existing files answers a name that does not exist with a
    // message box of its own, opened inside accept(), so inside this timer's
    // slot, where nothing would ever close it: the test would hang until
    // CTest's timeout. It ends at once instead, naming the file.
    static void requireExisting(QFileDialog* dialog, const QString& path)
    {
        const QFileDialog::FileMode mode = dialog->fileMode();
        if ((mode == QFileDialog::ExistingFile || mode == QFileDialog::ExistingFiles) && !QFileInfo::exists(path))
            qFatal("ModalAnswerer: the file given to the dialog \"%s\" does not exist: %s",
                   qUtf8Printable(dialog->windowTitle()), qUtf8Printable(path));
    }

    QTimer m_timer;
    QStringList m_files;
    QStringList m_typed;
};

#endif
