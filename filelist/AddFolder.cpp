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

// The two carriage returns put a blank line between the prompt and the hint in the input box.
QString extensionPrompt()
{
    return QStringLiteral("Enter file extension to load:") + QChar(u'\r') + QChar(u'\r')
        + QStringLiteral("(* for all files, txt for all txt files, doc for all doc files, etc.)");
}

} // namespace

namespace {

// Hands the failures of the scan's steps on as values.
class ScanReports final : public MessageBoxes {
public:
    // Stands in for the message boxes of a GuardedSteps. Each request that carries a failure goes
    // to hooks.failed instead of a window.
    explicit ScanReports(const FolderScanHooks& hooks) : hooks_(hooks) {}
    BoxAnswer show(const BoxRequest& request) override
    {
        if (request.failure && hooks_.failed)
            hooks_.failed(*request.failure);
        // It always answers Ok, as if the user had acknowledged the box.
        return BoxAnswer::Ok;
    }

private:
    // A reference only, so the hooks must outlive this object.
    const FolderScanHooks& hooks_;
};

} // namespace

void ScanFolderTree(const QString& chosen, const QString& extension, const FolderScanHooks& hooks)
{
    ScanReports reports(hooks);
    GuardedSteps op(reports, QString::fromUtf16(location::PushButton4_Click));
    // Wraps the optional hook, so an empty yield member is simply skipped.
    const auto yield = [&] {
        if (hooks.yield)
            hooks.yield();
    };
    // One state is shared across the whole recursive subfolder collection; its record of known
    // folders keeps any folder from being collected twice.
    FolderScanState state(yield);
    QStringList folders;
    // FolderEntry adds a trailing separator. Collected folders carry one too, which step 116 chops
    // off before the files are listed.
    op.step(110, [&] { folders = QStringList{FolderEntry(chosen)}; });
    op.step(112, [&] { GetSubDirectories2016(folders, true, reports, state); });

    // Extension "eml" gives "*.eml", and "*" gives "*.*".
    const QString pattern = QStringLiteral("*.") + extension;
    for (QString folder : std::as_const(folders)) { // 114
        op.step(116, [&] { folder.chop(1); });
        QStringList names;
        op.step(118, [&] { names = ListFiles(folder, pattern); });
        for (const QString& name : std::as_const(names)) { // 120
            // Not one of the numbered steps: keeps a window alive through long
            // folders.
            yield();
            if (op.test(122, [&] { return name.startsWith(QLatin1Char('~')); }))
                continue;
            QString path;
            op.step(124, [&] { path = folder + kSeparator + name; });
            // The qualifying test and the handing-on of the path share the number 126, so a
            // failure in either is reported as that step.
            if (op.test(126, [&] { return FileQualifiesForList(path); }))
                op.step(126, [&] {
                    if (hooks.found)
                        hooks.found(CollapseBackslashes(path));
                });
        } // 128
    }
}

// Connects the scan to the window. Found files are appended to the list at once, yields go to the
// EventYield, and failures are shown through ShowApplicationError with the report's location, step
// and file.
void AddFolderFiles(const QString& chosen, const QString& extension, FileList& list, MessageBoxes& boxes,
                    EventYield& yield)
{
    ScanFolderTree(chosen, extension,
                   {[&](const QString& path) { list.Append(path); }, [&] { yield(); },
                    [&](const FailureReport& r) {
                        ShowApplicationError(boxes, r.location, r.failure, r.step, r.filePath);
                    }});
}

// Asks for an extension, then a folder, stores both in the settings, and runs the scan under the
// hourglass pointer.
void PushButton4_Click(AddFolderContext& context)
{
    GuardedSteps op(context.boxes, QString::fromUtf16(location::PushButton4_Click));
    const QString extensionKey = QStringLiteral("Extension");
    const QString lastFolderKey = QStringLiteral("LastFolder");

    QString extension;
    op.step(100, [&] {
        // The box is pre-filled with the stored extension, or "eml" when none is stored.
        extension = context.input.InputBox(extensionPrompt(), ApplicationTitle(),
                                           context.settings.read(extensionKey,
                                                                 QStringLiteral("eml")));
        // An empty answer is not written, so the stored extension stays as it was.
        if (!extension.isEmpty())
            context.settings.write(extensionKey, extension);
    });
    if (op.test(102, [&] { return extension.isEmpty(); }))
        return;

    QString chosen;
    op.step(104, [&] {
        // The browser starts from the stored folder, not from gLastFolder.
        const QString start = context.settings.read(lastFolderKey, QString());
        chosen = context.browser.BrowseForFolder(context.owner,
                                                 QStringLiteral("Please select folder:"), start);
    });
    if (op.test(106, [&] { return chosen.isEmpty(); }))
        return;

    op.step(333, [&] { gLastFolder = chosen; });
    op.step(334, [&] { context.settings.write(lastFolderKey, chosen); });

    op.step(108, [&] { context.pointer.setMousePointer(PointerValue::Hourglass); });

    // A fresh EventYield processes events on its first call.
    EventYield yield;
    AddFolderFiles(chosen, extension, context.list, context.boxes, yield);

    // Restores the default pointer once the scan has returned.
    op.step(130, [&] { context.pointer.setMousePointer(PointerValue::Default); });
}

} // namespace qm
