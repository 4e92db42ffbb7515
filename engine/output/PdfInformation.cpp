/*
 * Builds the metadata pieces a PDF writer places in its output: UTF-16 text strings, dates, the
 * Info dictionary and an XMP packet. It can also rewrite a creation date already present. Title
 * and author appear only when non-empty, and the creation date only when valid.
 */
#include "PdfInformation.h"

namespace qm::engine {

namespace {

QString xmlEscaped(const QString& text)
{
    // toHtmlEscaped covers &, <, > and the double quote; the results go only into element content,
    // never into the single-quoted attributes.
    QString escaped = text.toHtmlEscaped();
    // Control characters are not allowed in XML at all.
    escaped.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; });
    return escaped;
}

} // namespace

QByteArray PdfTextString(const QString& text)
{
    QByteArray hex = "<FEFF";
    // Big-endian UTF-16 after the byte order mark, each code unit as four upper-case hex digits:
    // 'A' is 0x41 | 0x10000 = 10041, and dropping the leading 1 gives 0041.
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode() | 0x10000, 16).mid(1).toUpper();
    return hex + '>';
}

QByteArray PdfDate(const QDateTime& time)
{
    const int offset = time.offsetFromUtc();
    // The digits are in the value's own offset, which follows as Z or as +HH'mm'.
    QByteArray date = "(D:" + time.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    if (offset == 0) {
        date += 'Z';
    } else {
        // The offset is taken in whole minutes and padded by adding 100 and dropping the 1: -19800
        // seconds gives 330 minutes, so -05'30'.
        const int minutes = qAbs(offset) / 60;
        date += (offset < 0 ? '-' : '+') + QByteArray::number(minutes / 60 + 100).mid(1) + '\'' +
                QByteArray::number(minutes % 60 + 100).mid(1) + '\'';
    }
    return date + ')';
}

QByteArray PdfInformationDictionary(const DocumentInfo& info, const QString& creator, const QString& producer)
{
    QByteArray dictionary = "<<";
    if (!info.title.isEmpty())
        dictionary += "/Title " + PdfTextString(info.title) + '\n';
    if (!info.author.isEmpty())
        dictionary += "/Author " + PdfTextString(info.author) + '\n';
    dictionary += "/Creator " + PdfTextString(creator) + '\n';
    dictionary += "/Producer " + PdfTextString(producer) + '\n';
    if (info.created.isValid())
        dictionary += "/CreationDate " + PdfDate(info.created) + '\n';
    return dictionary + ">>";
}

QByteArray PdfXmpMetadata(const DocumentInfo& info, const QString& creator)
{
    QString xmp = QStringLiteral(
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
        "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>\n");
    if (!info.title.isEmpty())
        xmp += QStringLiteral("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>\n")
                   .arg(xmlEscaped(info.title));
    if (!info.author.isEmpty())
        xmp += QStringLiteral("<dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>\n")
                   .arg(xmlEscaped(info.author));
    xmp += QStringLiteral("</rdf:Description>\n"
                          "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
                          " xmlns:pdf='http://ns.adobe.com/pdf/1.3/'>\n"
                          "<xmp:CreatorTool>%1</xmp:CreatorTool>\n")
               .arg(xmlEscaped(creator));
    if (info.created.isValid())
        xmp += QStringLiteral("<xmp:CreateDate>%1</xmp:CreateDate>\n")
                   .arg(info.created.toOffsetFromUtc(info.created.offsetFromUtc()).toString(Qt::ISODate));
    if (!info.author.isEmpty())
        xmp += QStringLiteral("<pdf:Author>%1</pdf:Author>\n").arg(xmlEscaped(info.author));
    xmp += QStringLiteral("</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>");
    return xmp.toUtf8();
}

void StampCreationDate(QByteArray& pdf, const QDateTime& created)
{
    static const QByteArray key = "/CreationDate (D:";
    const qsizetype at = pdf.indexOf(key);
    // Only the first /CreationDate is touched; a missing close or a value over 32 characters
    // leaves the PDF as it is.
    const qsizetype close = at < 0 ? -1 : pdf.indexOf(')', at + key.size());
    if (close < 0 || close - (at + key.size()) > 32)
        return;
    // An invalid date becomes 1980-01-01 UTC.
    const QDateTime utc = created.isValid() ? created.toUTC() : QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::UTC);
    QByteArray value = utc.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    // Qt writes "Z" or an offset such as "+01'00'": keep the length, say UTC.
    const qsizetype rest = close - (at + key.size()) - value.size();
    if (rest == 1)
        value += 'Z';
    else if (rest == 7)
        value += "+00'00'";
    else
        return;
    pdf.replace(at + key.size(), value.size(), value);
}

} // namespace qm::engine
