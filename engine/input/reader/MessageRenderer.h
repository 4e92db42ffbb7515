#pragma once
// Renders a parsed MIME message into the document: which parts make the body
// (the HTML root of multipart/related, the richest part of multipart/alternative,
// every inline part of multipart/mixed in order), the header lines of a
// plain-text body, the "Attachments:" line, and attached messages inline.

#include "engine/document/EngineDocument.h"

#include "GMimeInclude.h"

namespace qm::engine::reader {

class DocumentBuilder;
class MessageResources;
class AttachmentParts;

// The decoded header values a document shows and keeps in its information.
struct MessageHeaders {
    QString from;
    QString to;
    QString subject;
    QString date;
    QDateTime dateTime; // invalid when the message has no usable Date
};

// Raw 8-bit header text is read in the charset the message declares.
MessageHeaders readHeaders(GMimeMessage* message);

// The first charset other than us-ascii that a part of the message declares
// (depth first, in order); empty when none does.
QByteArray declaredCharset(GMimeMessage* message);

// The first HTML part the message's body shows as HTML (not counting attached
// messages), or null.
GMimePart* firstRenderedHtmlPart(GMimeMessage* message);

// "N bytes", "N KB", "N.N MB".
QString formatSize(qint64 bytes);

// Renders `message` (and its attached messages) through `builder`; `resources`
// has indexed the whole message. The parts the "Attachments:" line names go to
// `attachments` when given (which may show them after the body).
void renderMessage(GMimeMessage* message, DocumentBuilder& builder, MessageResources& resources,
                   AttachmentParts* attachments = nullptr);

} // namespace qm::engine::reader
