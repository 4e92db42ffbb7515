#pragma once
// One message through the whole conversion path, the same for "Start Converting"
// and for quillmere-convert: its temporary copy, the preparation, and the
// document service's create, open, save and quit. Step numbers are what
// failure reports show; they are the conversion run's.

#include "WordService.h"

#include "engine/automation/ClassRegistry.h"
#include "engine/input/Inputs.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace qm {

class GuardedSteps;

struct EntryServices {
    const automation::ClassRegistry& registry;
    QString temporaryFolder;       // where the temporary copies go
    std::function<void()> yield;   // lets the window system work before steps 138 and 140
    bool removeCopy = false;       // remove the temporary copy at the end (the window keeps it)
    int fileFormat = RtfFileFormat(); // the FileFormat of SaveAs (the window writes RTF)
    QString paper;                 // the paper the document is laid out for; empty: the locale's
    QString attachments;           // what becomes of attachments (--attachments); empty: listed
    bool keepsOriginal = false;    // the result holds the message as given (a PDF result)
};

// What one entry converts.
struct EntrySource {
    QString path;   // the message file; for a message of a mailbox, the mailbox
    QString name;   // the base name of its temporary copy (empty: path's name without extension)
    std::optional<QByteArray> bytes; // a mailbox's message: its bytes, copied instead of the file
    QString refusal; // why the input is no message ("not an e-mail message: ..."): nothing is converted
    // Its kind when that writes its files as MIME (an Outlook message): the
    // copy is the message as MIME instead of the file's bytes.
    const engine::InputKind* kind = nullptr;
};

// The folder the attachments of a result are saved in: beside it, named after
// it without its extension and "-attachments" ("m.rtf" gives "m-attachments").
QString AttachmentFolderFor(const QString& outputPath);

// The temporary path of an entry: the temporary folder, the entry's base name and
// ".mht" (step 128).
QString TemporaryPathFor(const QString& entryPath, const QString& temporaryFolder);

// Steps 128 and 138 to 198 for one entry, reported under the location of `run`
// (each failure in its own box; the remaining steps still run). Three failures
// skip the rest of the entry, because going on could only do harm or make
// garbage: an output path that is the input file itself (step 140), an input
// that is no message, and an input that cannot be copied (step 142: missing,
// unreadable, a folder, a pipe or a device). An existing result stays until the
// engine replaces it with the complete new one. Returns the temporary path
// used, which is another name when the usual one is in use by another run.
QString ConvertEntry(GuardedSteps& run, const EntrySource& source, const QString& outputPath,
                     const EntryServices& services);

// Steps 128 to 190 of ConvertEntry (the temporary copy, prepared), then `use`
// with the entry's guard and the copy's path while the copy is held; the same
// failures skip the rest. The copy is removed at the end with removeCopy.
QString WithPreparedCopy(GuardedSteps& run, const EntrySource& source, const QString& outputPath,
                         const EntryServices& services,
                         const std::function<void(GuardedSteps& entry, const QString& temporaryPath)>& use);

} // namespace qm
