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
    box.setNameFilters(FileDialogs::qtNameFilters(dialog.Filter));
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
