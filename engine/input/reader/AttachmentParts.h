#pragma once
// The attachments of a message as the document keeps them: the parts its
// "Attachments:" line names, in that order, each with a safe and unique file
// name, its type and size, and a reader that decodes its bytes from the parsed
// message when a writer asks (the message stays parsed as long as the
// document). In append mode they are also shown after the body.

#include "GMimeInclude.h"

#include "engine/document/MessageAttachments.h"
#include "support/AttachmentFileName.h"

#include <QString>

#include <memory>
#include <vector>

namespace qm::engine::reader {

class DocumentBuilder;
class MessageResources;

class AttachmentParts {
public:
    // `keep` holds the parsed message (and the bytes it reads) for the readers.
    AttachmentParts(AttachmentMode mode, QString folder, std::shared_ptr<const void> keep);

    // A part the list names, `text` what the list says of it ("a.pdf (12 KB)");
    // returns what the list says in this mode (with the saved file's name when
    // extracting).
    QString add(GMimePart* part, const QString& name, qint64 size, const QString& text);

    // Append mode: each attachment after the body, under a line that names it:
    // pictures as pictures, text as text, HTML rendered, others named only.
    void appendShown(DocumentBuilder& builder, MessageResources& resources);

    // What the document keeps; each reader holds its part (and so the message).
    QList<DocumentAttachment> attachments() const;

private:
    struct Entry {
        GMimePart* part;
        DocumentAttachment attachment;
    };
    AttachmentMode mode_;
    QString folder_;
    std::shared_ptr<const void> keep_;
    UniqueFileNames names_;
    qint64 stored_ = 0;
    std::vector<Entry> entries_;
};

// The decoded bytes of a part, a piece at a time; false when the part cannot be read.
bool readDecodedPart(GMimePart* part, const ByteSink& sink);

} // namespace qm::engine::reader
