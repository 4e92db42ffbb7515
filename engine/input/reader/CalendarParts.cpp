/*
 * Finds a message's calendar parts by walking its MIME tree, renders each one as event HTML, and
 * places the result into the rendered message after its header block. collectCalendars gathers one
 * part past MaxCalendarParts, so that calendarBlocksHtml can tell more exist and say so. A part
 * over the size limit, or one read only in part, gets a note block instead of its events or after
 * them. Identical renderings are shown once.
 */
#include "CalendarParts.h"

#include "GMimeSupport.h"
#include "MessageResources.h"

#include "engine/document/EngineLog.h"
#include "engine/input/calendar/EventBlock.h"
#include "engine/input/calendar/ICalendarReader.h"

#include <QStringList>

#include <vector>

namespace qm::engine::reader {

namespace {

// A message may hold many calendars; a few are shown, each within the
// reader's own budget of size.
constexpr int MaxCalendarParts = 8;
constexpr int MaxPartDepth = 64;
constexpr qint64 MaxCalendarBytes = qint64(4) << 20;

void collectCalendars(GMimeObject* object, std::vector<GMimePart*>& found, int depth)
{
    // Stops once more than MaxCalendarParts are found, so at most MaxCalendarParts + 1 are
    // gathered; the extra one only triggers the note. Nesting deeper than MaxPartDepth is ignored.
    if (!object || depth > MaxPartDepth || int(found.size()) > MaxCalendarParts)
        return;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            collectCalendars(g_mime_multipart_get_part(multipart, i), found, depth + 1);
    } else if (GMIME_IS_PART(object) && isCalendarPart(object)) {
        found.push_back(GMIME_PART(object));
    }
}

QString partName(GMimePart* part)
{
    // A missing or blank file name reads as "calendar" in the notes.
    const char* name = g_mime_part_get_filename(part);
    const QString text = name ? QString::fromUtf8(name).simplified() : QString();
    return text.isEmpty() ? QStringLiteral("calendar") : text;
}

QString note(const QString& text)
{
    // A note uses the markup of an event block, with the text as its heading.
    calendar::ItemBlock block;
    block.heading = text;
    return calendar::ItemBlockHtml(block);
}

} // namespace

bool isCalendarPart(GMimeObject* object)
{
    if (!GMIME_IS_PART(object))
        return false;
    const QString type = mimeType(object);
    if (type == u"text/calendar" || type == u"application/ics" || type == u"text/x-vcalendar")
        return true;
    // A part of another type still counts when its file name ends in .ics or .vcs, in any letter
    // case.
    const char* name = g_mime_part_get_filename(GMIME_PART(object));
    const QString file = name ? QString::fromUtf8(name).trimmed() : QString();
    return file.endsWith(u".ics", Qt::CaseInsensitive) || file.endsWith(u".vcs", Qt::CaseInsensitive);
}

QString calendarBlocksHtml(GMimeMessage* message, MessageResources& resources)
{
    std::vector<GMimePart*> parts;
    collectCalendars(g_mime_message_get_mime_part(message), parts, 0);
    QStringList shown;
    for (size_t i = 0; i < parts.size(); ++i) {
        // The part at index MaxCalendarParts is never rendered; it only signals that more exist.
        if (int(i) == MaxCalendarParts) {
            shown << note(QStringLiteral("[More calendars of this message are not shown.]"));
            break;
        }
        GMimePart* part = parts[i];
        QString html;
        // The decoded size is checked before parsing, so a part over 4 MB is never read.
        if (resources.decodedSize(part) > MaxCalendarBytes) {
            html = note(QStringLiteral("[The calendar %1 is larger than %2 MB and is not shown.]")
                            .arg(partName(part))
                            .arg(MaxCalendarBytes >> 20));
        } else {
            const calendar::CalendarContent content = calendar::ReadICalendar(decodedContent(part));
            html = calendar::EventsHtml(content.events, content.eventsLeftOut);
            if (!content.damage.isEmpty()) {
                qCDebug(lcEngine) << "The calendar" << partName(part) << "cannot be read wholly:" << content.damage;
                // " wholly" is added only when some events were read, so the note tells partial
                // failure from total failure.
                html += note(QStringLiteral("[The calendar %1 cannot be read%2: %3.]")
                                 .arg(partName(part), content.events.empty() ? QString() : QStringLiteral(" wholly"),
                                      content.damage));
            }
        }
        // The same invitation often comes twice: as the message's calendar part and as invite.ics.
        if (!html.isEmpty() && !shown.contains(html))
            shown << html;
    }
    return shown.join(QString());
}

QString withBlocksAfterHeader(const QString& html, const QString& blocks, const QString& marker)
{
    // Each insertion works on a copy, and html itself is left unchanged.
    const auto insertAt = [&](qsizetype at) { return QString(html).insert(at, blocks); };
    if (!marker.isEmpty()) {
        if (const qsizetype start = html.indexOf(marker); start >= 0) {
            // The block is its four lines and an empty one: five line breaks,
            // none of which a value can hold (its angle brackets are escaped).
            qsizetype at = start + marker.size();
            // For example, marker, then "From<br>To<br>Date<br>Subject<br><br>", puts the blocks
            // after the fifth break. Fewer than five breaks after the marker falls back to the
            // body tag.
            int breaks = 0;
            for (; breaks < 5; ++breaks) {
                const qsizetype next = html.indexOf(QLatin1String("<br>"), at);
                if (next < 0)
                    break;
                at = next + 4;
            }
            if (breaks == 5)
                return insertAt(at);
        }
    }
    // The body tag may carry attributes, so the blocks go after its closing '>'. With no body tag,
    // they go first.
    if (const qsizetype body = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive); body >= 0)
        if (const qsizetype close = html.indexOf(u'>', body); close >= 0)
            return insertAt(close + 1);
    return blocks + html;
}

} // namespace qm::engine::reader
