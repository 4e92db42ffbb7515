// "Add All EML File(s) In Folder": asks for an extension and a folder, then adds
// every matching file of the folder tree. Step numbers are what failure reports show.

#include "AddFolder.h"
#include "EventYield.h"
#include "FileList.h"
#include "FolderScan.h"

#include "support/ApplicationError.h"
#include "support/ApplicationTitle.h"
#include "support/FileUtils.h"
#include "support/FolderBrowser.h"
#include "support/GuardedSteps.h"
#include "support/InputBoxes.h"
#include "support/PathUtils.h"
#include "support/SettingsStore.h"
#include "support/WindowPointer.h"

namespace qm {

namespace {

// The folder chosen last, kept while the program runs. The browser still starts
// from the stored setting.
QString gLastFolder;

QString extensionPrompt()
{
    return QStringLiteral("Enter file extension to load:") + QChar(u'\r') + QChar(u'\r')
        + QStringLiteral("(* for all files, txt for all txt files, doc for all doc files, etc.)");
}

} // namespace

void AddFolderFiles(GuardedSteps& op, const QString& chosen, const QString& extension, FileList& list,
                    MessageBoxes& boxes, EventYield& yield)
{
    FolderScanState state(yield);
    QStringList folders;
    op.step(110, [&] { folders = QStringList{FolderEntry(chosen)}; });
    op.step(112, [&] { GetSubDirectories2016(folders, true, boxes, state); });

    const QString pattern = QStringLiteral("*.") + extension;
    for (QString folder : std::as_const(folders)) { // 114
        op.step(116, [&] { folder.chop(1); });
        QStringList names;
        op.step(118, [&] { names = ListFiles(folder, pattern); });
        for (const QString& name : std::as_const(names)) { // 120
            // Not one of the numbered steps: keeps the window alive through long
            // folders without paying for the window system on every file.
            yield();
            if (op.test(122, [&] { return name.startsWith(QLatin1Char('~')); }))
                continue;
            QString path;
            op.step(124, [&] { path = folder + kSeparator + name; });
            if (op.test(126, [&] { return FileQualifiesForList(path); }))
                op.step(126, [&] { list.Append(CollapseBackslashes(path)); });
        } // 128
    }
}

void PushButton4_Click(AddFolderContext& context)
{
    GuardedSteps op(context.boxes, QString::fromUtf16(location::PushButton4_Click));
    const QString extensionKey = QStringLiteral("Extension");
    const QString lastFolderKey = QStringLiteral("LastFolder");

    QString extension;
    op.step(100, [&] {
        extension = context.input.InputBox(extensionPrompt(), ApplicationTitle(),
                                           context.settings.read(extensionKey,
                                                                 QStringLiteral("eml")));
        if (!extension.isEmpty())
            context.settings.write(extensionKey, extension);
    });
    if (op.test(102, [&] { return extension.isEmpty(); }))
        return;

    QString chosen;
    op.step(104, [&] {
        const QString start = context.settings.read(lastFolderKey, QString());
        chosen = context.browser.BrowseForFolder(context.owner,
                                                 QStringLiteral("Please select folder:"), start);
    });
    if (op.test(106, [&] { return chosen.isEmpty(); }))
        return;

    op.step(333, [&] { gLastFolder = chosen; });
    op.step(334, [&] { context.settings.write(lastFolderKey, chosen); });

    op.step(108, [&] { context.pointer.setMousePointer(PointerValue::Hourglass); });

    EventYield yield;
    AddFolderFiles(op, chosen, extension, context.list, context.boxes, yield);

    op.step(130, [&] { context.pointer.setMousePointer(PointerValue::Default); });
}

} // namespace qm
