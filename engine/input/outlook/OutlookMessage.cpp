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

void ApplyCodepage(OutlookMessage& message, const QByteArray& fallback)
{
    QByteArray charset;
    for (quint16 id : {pid::MessageCodepage, pid::InternetCodepage}) {
        if (const std::optional<qint64> codepage = message.properties.integer(id))
            charset = CharsetOfCodepage(*codepage);
        if (!charset.isEmpty())
            break;
    }
    if (charset.isEmpty() || charset.startsWith("utf-16"))
        charset = fallback.isEmpty() ? QByteArrayLiteral("windows-1252") : fallback;
    applyTo(message, charset);
}

} // namespace qm::engine::outlook
