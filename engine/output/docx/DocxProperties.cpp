/*
 * Writes the two property parts: core.xml with the title, author and dates, and app.xml with the
 * application name. Empty fields are left out, and the creation date is also written as the
 * modified date.
 */
#include "DocxProperties.h"

#include "DocxXml.h"
#include "engine/document/DocumentInfo.h"

#include <QDateTime>

namespace qm::engine {

using namespace Qt::StringLiterals;

namespace {

// W3CDTF in UTC; empty when the date cannot be written that way.
QString w3cDate(const QDateTime& date)
{
    // An invalid date, or a year outside 1 to 9999 after conversion, cannot take this four-digit
    // form, so no date elements are written.
    if (!date.isValid())
        return {};
    // The date is converted first so that the trailing Z is true.
    const QDateTime utc = date.toUTC();
    if (utc.date().year() < 1 || utc.date().year() > 9999)
        return {};
    return utc.toString(u"yyyy-MM-ddTHH:mm:ssZ"_s);
}

} // namespace

QByteArray DocxCoreXml(const DocumentInfo& info)
{
    DocxXml x;
    x.start(u"cp:coreProperties"_s);
    x.attr(u"xmlns:cp"_s, u"http://schemas.openxmlformats.org/package/2006/metadata/core-properties"_s);
    x.attr(u"xmlns:dc"_s, u"http://purl.org/dc/elements/1.1/"_s);
    x.attr(u"xmlns:dcterms"_s, u"http://purl.org/dc/terms/"_s);
    x.attr(u"xmlns:xsi"_s, u"http://www.w3.org/2001/XMLSchema-instance"_s);
    if (!info.title.isEmpty())
        x.element(u"dc:title"_s, info.title);
    if (!info.author.isEmpty())
        x.element(u"dc:creator"_s, info.author);
    if (const QString created = w3cDate(info.created); !created.isEmpty()) {
        // Both dates carry xsi:type W3CDTF, which is why the xsi namespace is declared.
        for (const QString& name : {u"dcterms:created"_s, u"dcterms:modified"_s}) {
            x.start(name);
            x.attr(u"xsi:type"_s, u"dcterms:W3CDTF"_s);
            x.characters(created);
            x.end();
        }
    }
    x.end();
    return x.finish();
}

QByteArray DocxAppXml()
{
    DocxXml x;
    x.start(u"Properties"_s);
    x.attr(u"xmlns"_s, u"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"_s);
    x.element(u"Application"_s, u"Quillmere"_s);
    x.end();
    return x.finish();
}

} // namespace qm::engine
