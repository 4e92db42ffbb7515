#include "QtFileDialogs.h"

#include <QDir>
#include <QFileDialog>

namespace qm {

QStringList QtFileDialogs::chooseFiles(QWidget* owner, const OpenFileDialog& dialog)
{
    QFileDialog box(owner, dialog.DialogTitle);
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode((dialog.Flags & ofn::AllowMultiSelect) ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
    // The program's own filter first; then what else the list takes (Outlook
    // messages and archives, mailboxes), and every file, as a Linux user expects.
    box.setNameFilters(FileDialogs::qtNameFilters(dialog.Filter)
                       << QStringLiteral("Outlook messages and archives (*.msg *.pst *.ost)")
                       << QStringLiteral("Mailboxes (*.mbox)") << QStringLiteral("All files (*)"));
    if (!dialog.FileName.isEmpty())
        box.selectFile(dialog.FileName);
    if (box.exec() != QDialog::Accepted)
        return {};
    QStringList paths;
    for (const QString& path : box.selectedFiles())
        paths << QDir::toNativeSeparators(path);
    return paths;
}

} // namespace qm
