#include "OutlookMessage.h"

namespace qm::engine::outlook {

namespace {

void applyTo(OutlookMessage& message, const QByteArray& charset)
{
    message.properties.setCharset(charset);
    for (PropertyBag& recipient : message.recipients)
        recipient.setCharset(charset);
    for (OutlookAttachment& attachment : message.attachments) {
        attachment.properties.setCharset(charset);
        if (attachment.embedded)
            ApplyCodepage(*attachment.embedded, charset);
    }
}

} // namespace

// The Windows code page a message's 8-bit strings are kept in when only its
// Internet code page is known: the one of the same script (a message sent as
// ISO-2022-JP keeps its strings in code page 932). Zero when the Internet code
// page says nothing of it (UTF-8, US-ASCII).
qint64 StorageCodepage(qint64 internetCodepage)
{
    switch (internetCodepage) {
    case 50220:
    case 50221:
    case 50222:
    case 51932:
    case 20932: return 932;
    case 50225:
    case 51949: return 949;
    case 20936:
    case 51936:
    case 52936:
    case 54936: return 936;
    case 28591:
    case 28605: return 1252;
    case 28592: return 1250;
    case 28595:
    case 20866:
    case 21866: return 1251;
    case 28597: return 1253;
    case 28599: return 1254;
    case 28598:
    case 38598: return 1255;
    case 28596: return 1256;
    case 28594:
    case 28603: return 1257;
    case 65000:
    case 65001:
    case 20127:
    case 1200:
    case 1201: return 0;
    default: return internetCodepage;
    }
}

// The Windows code page of a locale (PidTagMessageLocaleId), by its language;
// zero when it is not one of the languages with a code page of their own.
qint64 LocaleCodepage(qint64 locale)
{
    switch (locale & 0x3FF) {
    case 0x11: return 932;                                        // Japanese
    case 0x12: return 949;                                        // Korean
    case 0x04: return (locale == 0x0404 || locale == 0x0C04 || locale == 0x1404) ? 950 : 936; // Chinese
    case 0x1E: return 874;                                        // Thai
    case 0x19: case 0x22: case 0x23: case 0x02: case 0x2F: return 1251; // Cyrillic
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1B: case 0x24: case 0x1C: return 1250; // Central European
    case 0x08: return 1253;                                       // Greek
    case 0x1F: return 1254;                                       // Turkish
    case 0x0D: return 1255;                                       // Hebrew
    case 0x01: case 0x29: case 0x20: return 1256;                 // Arabic script
    case 0x25: case 0x26: case 0x27: return 1257;                 // Baltic
    case 0x2A: return 1258;                                       // Vietnamese
    default: return 0;
    }
}

void ApplyCodepage(OutlookMessage& message, const QByteArray& fallback)
{
    // The message's own code page; else the one its Internet code page implies;
    // else its locale's; else what the message is kept in (its store, the
    // message it is attached to).
    const PropertyBag& p = message.properties;
    QByteArray charset;
    const auto mapped = [&](quint16 id, qint64 (*map)(qint64)) {
        const std::optional<qint64> value = p.integer(id);
        return value ? map(*value) : 0;
    };
    const auto itself = [](qint64 codepage) { return codepage; };
    for (const qint64 codepage : {mapped(pid::MessageCodepage, itself), mapped(pid::InternetCodepage, StorageCodepage),
                                  mapped(pid::MessageLocaleId, LocaleCodepage)}) {
        if (codepage > 0)
            charset = CharsetOfCodepage(codepage);
        if (!charset.isEmpty() && !charset.startsWith("utf-16"))
            break;
        charset.clear();
    }
    if (charset.isEmpty())
        charset = fallback.isEmpty() ? QByteArrayLiteral("windows-1252") : fallback;
    applyTo(message, charset);
}

} // namespace qm::engine::outlook
