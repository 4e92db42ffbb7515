/*
 * Decides which links become HYPERLINK fields and spells their targets: the href is trimmed and
 * parsed tolerantly, its scheme and host are checked, and the fully encoded URL is then filtered
 * byte by byte so that only listed characters pass as they are.
 */
#include "RtfLinks.h"

#include <QUrl>

namespace qm::engine {

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters that may stand as they are in the quoted target.
bool isSafe(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-': case '.': case '_': case '~': case ':': case '/': case '?': case '#':
    case '[': case ']': case '@': case '!': case '$': case '&': case '\'': case '(':
    case ')': case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray HyperlinkTarget(const QString& href)
{
    const QString trimmed = href.trimmed();
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")
        && scheme != QLatin1String("mailto") && scheme != QLatin1String("ftp"))
        return {};
    // Every allowed scheme except mailto must name a host.
    if (scheme != QLatin1String("mailto") && url.host().isEmpty())
        return {};

    const QByteArray encoded = url.toEncoded(QUrl::FullyEncoded);
    static constexpr char Hex[] = "0123456789ABCDEF";
    QByteArray target;
    target.reserve(encoded.size() + 16);
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        // Existing %XX escapes are kept so they aren't encoded twice; every other byte, a lone '%'
        // included, becomes %XX in upper-case hex, so a quote becomes %22 and a '%' without two
        // hex digits after it becomes %25.
        if (isSafe(c)
            || (c == '%' && i + 2 < encoded.size() && isHexDigit(encoded[i + 1])
                && isHexDigit(encoded[i + 2]))) {
            target.append(c);
        } else {
            const auto b = static_cast<unsigned char>(c);
            target.append('%').append(Hex[b >> 4]).append(Hex[b & 15]);
        }
    }
    return target;
}

} // namespace qm::engine
