/*
 * Builds a file name in one pass over the text, counting UTF-8 bytes as it goes. It then trims
 * trailing dots and spaces and prefixes "_" to a reserved device name, shortening again if the
 * prefix overflows.
 */
#include "SafeFileName.h"


namespace qm {

namespace {

bool separatesWords(char32_t c)
{
    switch (c) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
        return true;
    default:
        return QChar::isSpace(c);
    }
}

bool dropped(char32_t c)
{
    // These are the C0 controls and DEL through the C1 controls.
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Format || category == QChar::Other_Surrogate ||
           category == QChar::Other_NotAssigned || c == 0xfffe || c == 0xffff;
}

// Bytes in UTF-8: U+00E9 takes 2, U+1F600 takes 4.
int utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Device names that some systems refuse whatever the extension: "CON", "con.txt".
bool reservedDeviceName(const QString& name)
{
    // The stem is the text before the first dot: "com1.txt" gives "COM1".
    const QString stem = name.section(u'.', 0, 0).trimmed().toUpper();
    static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* reserved : fixed)
        if (stem == QLatin1String(reserved))
            return true;
    return stem.size() == 4 && (stem.startsWith(u"COM") || stem.startsWith(u"LPT")) &&
           stem.at(3) >= u'0' && stem.at(3) <= u'9';
}

} // namespace

QString SafeFileName(const QString& text, int maxBytes)
{
    QString name;
    int bytes = 0;
    bool space = false; // a space is due before the next character kept
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        if (separatesWords(c)) {
            // The flag is set only once something is kept, so leading separators add nothing, and
            // a run of separators sets it only once.
            space = !name.isEmpty();
            continue;
        }
        if (dropped(c) || (name.isEmpty() && c == '.'))
            continue;
        // A pending space is paid for together with its character. With maxBytes 5, "ab cde" keeps
        // a, b and " c" (4 bytes) and d (5), then stops at e.
        const int length = utf8Length(c) + (space ? 1 : 0);
        if (bytes + length > maxBytes)
            break;
        if (space)
            name += u' ';
        name += QString::fromUcs4(&c, 1);
        bytes += length;
        space = false;
    }
    while (!name.isEmpty() && (name.endsWith(u' ') || name.endsWith(u'.')))
        name.chop(1);
    if (!name.isEmpty() && reservedDeviceName(name)) {
        name.prepend(u'_');
        // With maxBytes 3, "CON" becomes "_CON" (4 bytes), so the function runs again on "_CO" and
        // returns "_CO".
        if (name.toUtf8().size() > maxBytes)
            return SafeFileName(name.chopped(1), maxBytes);
    }
    return name;
}

} // namespace qm
