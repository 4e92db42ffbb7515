/*
 * Shows the open-file dialog with multi-select and appends the chosen paths to the file list, each
 * action run as a numbered step of a GuardedSteps so a failure is reported with its step. The
 * dialog returns one text that holds either a single path or a folder followed by file names,
 * separated by NUL characters. A buffer-too-small failure is turned into the too-many-files box,
 * which ends the operation.
 */
#include "AddFiles.h"

#include "FileList.h"

#include "support/ApplicationError.h"
#include "support/FileDialogs.h"
#include "support/GuardedSteps.h"
#include "support/PathUtils.h"

#include <QStringList>

namespace qm {

QString TooManyFilesText()
{
    return QStringLiteral("You've selected too many files to add.\r\r"
                          "Please try adding via the \"Add All\" button.");
}

namespace {
// A folder that ends in the separator (the root) gives it once to the joined path,
// so "/" and "a.eml" make "/a.eml" as "/mail" and "a.eml" make "/mail/a.eml".
QString folderForJoin(const QString& folder)
{
    return folder.endsWith(kSeparator) ? folder.chopped(1) : folder;
}
} // namespace

void PushButton1_Click(AddFilesContext& c)
{
    GuardedSteps op(c.boxes, QString::fromUtf16(location::PushButton1_Click));
    // Every other failure gets the usual report. The buffer-too-small one shows only the plain box
    // and ends the operation, which the op.ended() checks below react to.
    op.setInterceptor([&c](const Failure& failure, int) {
        if (failure.number != err::FileNameBufferTooSmall)
            return GuardedSteps::Decision::Report;
        c.boxes.inform(TooManyFilesText());
        return GuardedSteps::Decision::EndOperation;
    });

    OpenFileDialog& dialog = c.commonDialog;
    QString text;
    op.step(100, [&] { dialog.FileName.clear(); });
    op.step(102, [&] {
        dialog.Flags = ofn::ReadOnly + ofn::AllowMultiSelect + ofn::Explorer + ofn::LongNames;
    });
    op.step(104, [&] { dialog.DialogTitle = QString::fromUtf16(kAddFilesTitle); });
    op.step(106, [&] { dialog.Filter = QString::fromUtf16(kAddFilesFilter); });
    op.step(108, [&] {
        text = c.dialogs.ShowOpen(c.owner, dialog);
        dialog.FileName = text;
    });
    bool cancelled = false;
    // An empty return from ShowOpen is taken as a cancel, so nothing is appended.
    op.step(110, [&] { cancelled = text.isEmpty(); });
    if (cancelled || op.ended())
        return;

    QStringList parts;
    // One selection gives one part, the full path. Several give the folder first and then the
    // names, e.g. "/mail\0a.eml\0b.eml" splits into three parts.
    op.step(112, [&] { parts = text.split(QChar(0)); });
    if (op.test(114, [&] { return parts.size() == 1; })) {
        QString path;
        op.step(116, [&] { path = parts.value(0); });
        op.step(118, [&] { c.list.Append(path); });
        return;
    }
    if (!op.test(120, [&] { return parts.size() > 1; }))
        return;
    qsizetype first = 0;
    qsizetype last = -1;
    // Part 0 is the folder, so the names run from 1 to size-1. For the three parts above, that is
    // 1 to 2.
    op.step(122, [&] { first = 1; });
    op.step(124, [&] { last = parts.size() - 1; });
    qsizetype i = first;
    op.step(126, [&] { i = first; });
    // Stops early once a step has ended the operation, so no further names are appended.
    for (; i <= last && !op.ended(); ++i) {
        QString path;
        // With the example parts this builds "/mail/a.eml" and then "/mail/b.eml". A root folder
        // "/" gives "/a.eml".
        op.step(128, [&] { path = folderForJoin(parts.value(0)) + kSeparator + parts.value(i); });
        op.step(130, [&] { path = CollapseBackslashes(path); });
        op.step(132, [&] { c.list.Append(path); });
        op.step(134, [] {});
    }
}

} // namespace qm
