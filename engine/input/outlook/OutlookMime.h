#pragma once
// An Outlook message written as the MIME message the rest of the engine reads:
// From, To, Cc, Subject, Date and Message-ID; the body the message asks for
// (HTML, HTML or text recovered from RTF, a real RTF body imported as HTML with
// its pictures, or plain text) as UTF-8 or in its own charset; inline pictures
// with their Content-IDs next to the HTML (multipart/related); attachments
// with their names and types; attached messages as message/rfc822 parts; and
// attachments by reference or embedded objects as message/external-body parts
// that only name them.

#include "OutlookMessage.h"

#include <QByteArray>

#include <vector>

namespace qm::engine::outlook {

// Where the MIME text goes.
class MimeSink {
public:
    virtual ~MimeSink() = default;
    // Raises qm::Failure when the text cannot be written.
    virtual void write(const char* data, qsizetype size) = 0;
};

class ByteSink final : public MimeSink {
public:
    void write(const char* data, qsizetype size) override { bytes.append(data, size); }
    QByteArray bytes;
};

// The body a message shows, chosen in the order its native-body property asks
// for, else HTML, then compressed RTF, then plain text.
struct ChosenBody {
    enum Kind { None, Html, Text };
    Kind kind = None;
    QByteArray content;  // in `charset`
    QByteArray charset;  // empty: not known (HTML that may say it itself)
    struct Picture {
        QByteArray data;
        QByteArray mimeType;
        QString contentId;
    };
    std::vector<Picture> pictures; // those of an imported RTF body
    QString note; // why a body the message has cannot be shown
};
ChosenBody ChooseBody(const OutlookMessage& message);

// The whole message, headers first.
void WriteMessageMime(const OutlookMessage& message, MimeSink& sink);

// The message's content as one MIME part, without the message's headers:
// what a TNEF attachment of a MIME message stands for. Without `withBody`,
// only the attachments.
void WriteContentMime(const OutlookMessage& message, MimeSink& sink, bool withBody);

} // namespace qm::engine::outlook
