#pragma once
// An Outlook message as its properties: the message's own, one bag per
// recipient and per attachment, and an attached message as a message of its
// own. Both a .msg file (MsgReader.h) and a TNEF stream (TnefReader.h) read
// into this; OutlookMime.h writes it as a MIME message.

#include "Properties.h"

#include <memory>
#include <vector>

namespace qm::engine::outlook {

struct OutlookMessage;

struct OutlookAttachment {
    PropertyBag properties;
    // The content of an attachment by value, read when it is written (a large
    // attachment is never held longer than that).
    std::function<QByteArray()> data;
    qint64 dataSize = 0;
    std::unique_ptr<OutlookMessage> embedded; // an attached message
};

struct OutlookMessage {
    PropertyBag properties;
    std::vector<PropertyBag> recipients;
    std::vector<OutlookAttachment> attachments;
};

// Limits both readers keep: how deep messages may be attached inside each
// other, and how large one value may be.
inline constexpr int MaxMessageDepth = 8;
inline constexpr qint64 MaxValueSize = qint64(1) << 30;
inline constexpr int MaxRecipients = 10000;
inline constexpr int MaxAttachments = 5000;

// Sets the bags' charset for 8-bit strings from the message's code page
// properties (message code page, else the Windows code page its Internet code
// page implies, else its locale's), else `fallback`, else windows-1252.
void ApplyCodepage(OutlookMessage& message, const QByteArray& fallback = {});

// The Windows code page 8-bit strings are kept in for an Internet code page
// (932 for ISO-2022-JP); 0 when it implies none.
qint64 StorageCodepage(qint64 internetCodepage);
// The Windows code page of a locale id's language; 0 when none.
qint64 LocaleCodepage(qint64 locale);

} // namespace qm::engine::outlook
