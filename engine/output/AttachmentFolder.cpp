/*
 * Writes a document's stored attachments as files into one folder, making the folder first. Each
 * attachment's read callback is streamed into SaveFileAtomically, and the first failure raises and
 * stops the saves that follow.
 */
#include "AttachmentFolder.h"

#include "Outputs.h"
#include "SaveFile.h"

#include "support/Failure.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>

namespace qm::engine {

void SaveAttachments(const MessageAttachments& message)
{
    // With no attachments nothing is made, so an empty folder path is no error here.
    if (message.attachments.isEmpty())
        return;
    const QDir folder(message.folder);
    if (message.folder.isEmpty() || !QDir().mkpath(folder.absolutePath()))
        raise(Failure{err::PathNotFound,
                      QStringLiteral("the folder for the attachments cannot be made: %1").arg(message.folder)});
    for (const DocumentAttachment& attachment : message.attachments) {
        // Entries not marked stored are skipped.
        if (!attachment.stored)
            continue;
        // A slash, a leading dot (which covers "." and ".."), or a path that resolves outside the
        // folder raises before anything is written.
        const QString path = folder.absoluteFilePath(attachment.fileName);
        // The names are made safe when the message is read; a name that is not
        // one plain entry of the folder is never written.
        if (attachment.fileName.contains(u'/') || attachment.fileName.startsWith(u'.') ||
            QFileInfo(path).absolutePath() != folder.absolutePath())
            raise(Failure{err::PathFileAccess, QStringLiteral("not a plain file name: %1").arg(attachment.fileName)});
        SaveFileAtomically(path, [&](QIODevice& device) {
            const bool read = attachment.read([&](const char* data, qsizetype size) {
                // A short write makes the sink return false, which makes read false and raises.
                return device.write(data, size) == size;
            });
            if (!read)
                raise(Failure{err::PathFileAccess,
                              QStringLiteral("the attachment cannot be read or saved: %1").arg(attachment.name)});
        });
    }
}

} // namespace qm::engine
