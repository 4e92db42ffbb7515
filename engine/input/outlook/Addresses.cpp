/*
 * Turns an Outlook recipient row or an item's sender properties into a Mailbox of a trimmed
 * display name and an Internet address. Candidate addresses go to firstAddress in order of
 * priority. It trims each and keeps the first one that holds '@', has no space and does not start
 * with '/'.
 */
#include "Addresses.h"

namespace qm::engine::outlook {

namespace {

bool isSmtp(const QString& type) { return type.compare(u"SMTP", Qt::CaseInsensitive) == 0; }

bool looksLikeAddress(const QString& address)
{
    return address.contains(u'@') && !address.contains(u' ') && !address.startsWith(u'/');
}

// The first of the given addresses that is an Internet one.
QString firstAddress(std::initializer_list<QString> candidates)
{
    for (const QString& candidate : candidates) {
        const QString trimmed = candidate.trimmed();
        if (looksLikeAddress(trimmed))
            return trimmed;
    }
    return {};
}

} // namespace

Mailbox RecipientOf(const PropertyBag& r)
{
    Mailbox m;
    m.name = r.string(pid::DisplayName).trimmed();
    if (m.name.isEmpty())
        m.name = r.string(pid::RecipientDisplayName).trimmed();
    // The typed address counts only when its type is SMTP, in any case. It is tried after the SMTP
    // property.
    m.address = firstAddress({r.string(pid::SmtpAddress),
                              isSmtp(r.string(pid::AddressType)) ? r.string(pid::EmailAddress) : QString()});
    if (m.name == m.address)
        m.name.clear();
    return m;
}

Mailbox SenderOf(const PropertyBag& p)
{
    Mailbox m;
    m.name = p.string(pid::SentRepresentingName).trimmed();
    if (m.name.isEmpty())
        m.name = p.string(pid::SenderName).trimmed();
    // Sent-for properties come before the sender's own. Within each pair, the typed address comes
    // before the SMTP one.
    m.address = firstAddress({isSmtp(p.string(pid::SentRepresentingAddressType)) ? p.string(pid::SentRepresentingEmailAddress) : QString(),
                              p.string(pid::SentRepresentingSmtpAddress),
                              isSmtp(p.string(pid::SenderAddressType)) ? p.string(pid::SenderEmailAddress) : QString(),
                              p.string(pid::SenderSmtpAddress)});
    return m;
}

} // namespace qm::engine::outlook
