/*
 * Writes an OutlookMessage as a MIME message into a MimeSink. ChooseBody picks one body: the HTML
 * property, the compressed RTF (de-encapsulated, or imported into HTML with its pictures), or the
 * plain text, trying the kind NativeBody names first. headersOf builds the header block from the
 * properties, falling back to the parsed transport headers. planAttachments splits attachments
 * into pictures the HTML refers to and the rest. Writer then writes nested multipart/mixed and
 * multipart/related parts directly to the sink and calls message() again for each attached
 * message. GMime only formats part headers and encodes addresses, which is why both entry points
 * call ensureGMime first.
 */
#include "OutlookMime.h"

#include "Addresses.h"
#include "ItemBlocks.h"
#include "CompressedRtf.h"
#include "RtfEncapsulation.h"
#include "RtfImport.h"

#include "engine/document/EngineLog.h"
#include "engine/input/reader/GMimeSupport.h"

#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QTimeZone>

namespace qm::engine::outlook {

namespace {

using reader::GOwnedString;
using reader::GRef;

// Values of the NativeBody property that ChooseBody tries first. Any other value, including 0 when
// it is absent, goes straight to the fallback order HTML, RTF, text.
constexpr int NativePlain = 1;
constexpr int NativeRtf = 2;
constexpr int NativeHtml = 3;

// Two random 64-bit numbers in base 36, so up to 26 characters. Used for MIME boundaries and for
// the name prefix of imported RTF pictures.
QByteArray randomToken()
{
    return QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// Drops every NUL byte. NULs left in the content would travel into the 8-bit body parts.
QByteArray withoutNuls(QByteArray bytes)
{
    bytes.replace('\0', QByteArray());
    return bytes;
}

// ---- the body ----------------------------------------------------------

bool htmlBody(const PropertyBag& p, ChosenBody& body)
{
    // A type of 0 means the bag has no HTML property. Unicode HTML is re-encoded as UTF-8, and any
    // other type is taken as bytes in the charset chosen below.
    const quint16 type = p.type(pid::Html);
    if (type == 0)
        return false;
    if (type == pt::Unicode) {
        body.content = p.string(pid::Html).toUtf8();
        body.charset = "utf-8";
    } else {
        body.content = withoutNuls(p.bytes(pid::Html).value_or(QByteArray()));
        // Binary HTML is in the message's Internet code page; an 8-bit string
        // in the message's own.
        body.charset = type == pt::String8 ? p.charset()
                                           : CharsetOfCodepage(p.integer(pid::InternetCodepage).value_or(0));
    }
    // HTML that is only whitespace counts as absent, so ChooseBody goes on to the next kind.
    if (body.content.trimmed().isEmpty())
        return false;
    body.kind = ChosenBody::Html;
    return true;
}

bool textBody(const PropertyBag& p, ChosenBody& body)
{
    // Any Body property counts, even an empty one, so textBody ends ChooseBody's chain whenever
    // Body is present.
    if (!p.has(pid::Body))
        return false;
    body.kind = ChosenBody::Text;
    body.content = withoutNuls(p.string(pid::Body).toUtf8());
    body.charset = "utf-8";
    return true;
}

bool rtfBody(const PropertyBag& p, ChosenBody& body)
{
    const std::optional<QByteArray> compressed = p.bytes(pid::RtfCompressed);
    if (!compressed)
        return false;
    const DecompressedRtf rtf = DecompressRtf(*compressed);
    // A damaged RTF leaves a note and returns false so another body can be tried. bodyPart writes
    // the note only if no body is found at all.
    if (!rtf.damage.isEmpty()) {
        qCDebug(lcEngine) << "The compressed RTF body cannot be read:" << rtf.damage;
        body.note = QStringLiteral("[The RTF body of this message cannot be read: %1.]").arg(rtf.damage);
        return false;
    }
    // When the RTF only wraps an original HTML or text body, that original is given back as it was
    // instead of being converted.
    const EncapsulatedBody original = Deencapsulate(rtf.rtf);
    body.charset = "utf-8";
    if (original.kind == EncapsulatedBody::Html) {
        qCDebug(lcEngine) << "The RTF body carries HTML; the HTML is shown";
        body.kind = ChosenBody::Html;
        body.content = withoutNuls(original.content.toUtf8());
        return true;
    }
    if (original.kind == EncapsulatedBody::Text) {
        qCDebug(lcEngine) << "The RTF body carries plain text; the text is shown";
        body.kind = ChosenBody::Text;
        body.content = withoutNuls(original.content.toUtf8());
        return true;
    }
    qCDebug(lcEngine) << "The body is RTF of its own; it is imported";
    // The random prefix keeps the imported pictures' names distinct. Their content ids are what
    // the imported HTML refers to, and Writer puts them beside it in a multipart/related part.
    ImportedRtf imported = ImportRtf(rtf.rtf, QStringLiteral("picture.") + QString::fromLatin1(randomToken()));
    body.kind = ChosenBody::Html;
    body.content = imported.html.toUtf8();
    for (RtfPicture& picture : imported.pictures)
        body.pictures.push_back({std::move(picture.data), picture.mimeType, picture.contentId});
    return true;
}

// ---- addresses and headers -------------------------------------------------

Mailbox senderOf(const PropertyBag& p, GMimeMessage* transport)
{
    // The property sender comes first. Only when it has no address does the first From mailbox of
    // the transport headers supply the address, and the name as well if that is still empty. A
    // group in first place is ignored.
    Mailbox m = SenderOf(p);
    if (m.address.isEmpty() && transport) {
        InternetAddressList* from = g_mime_message_get_from(transport);
        if (from && internet_address_list_length(from) > 0) {
            InternetAddress* first = internet_address_list_get_address(from, 0);
            if (INTERNET_ADDRESS_IS_MAILBOX(first)) {
                m.address = QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first)));
                if (m.name.isEmpty() && internet_address_get_name(first))
                    m.name = QString::fromUtf8(internet_address_get_name(first));
            }
        }
    }
    return m;
}

GMimeFormatOptions* formatOptions() { return g_mime_format_options_get_default(); }

QByteArray encodedMailbox(const Mailbox& m)
{
    // With an address, GMime formats an encoded "name <address>". Without one, only the name is
    // encoded as a phrase, which gives a mailbox with a display name and no address.
    if (!m.address.isEmpty()) {
        InternetAddress* address = internet_address_mailbox_new(m.name.isEmpty() ? nullptr : m.name.toUtf8().constData(),
                                                                m.address.toUtf8().constData());
        GOwnedString text(internet_address_to_string(address, formatOptions(), TRUE));
        g_object_unref(address);
        return QByteArray(text.get());
    }
    GOwnedString text(g_mime_utils_header_encode_phrase(formatOptions(), m.name.toUtf8().constData(), "utf-8"));
    return QByteArray(text.get());
}

// "Name: value", folded between the items of a list so no line grows long.
QByteArray headerLine(const char* name, const QList<QByteArray>& items)
{
    // column counts the characters on the current output line. Example: at column 70, adding a
    // 10-byte item would reach 82, which is past 76, so ",\n " starts a new line and column
    // becomes 1+10=11. The first item never folds, and an item longer than a line is never split.
    QByteArray line = QByteArray(name) + ':';
    qsizetype column = line.size();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0 && column + items[i].size() + 2 > 76) {
            line += ",\n ";
            column = 1;
        } else {
            line += i > 0 ? ", " : " ";
            column += 2;
        }
        line += items[i];
        column += items[i].size();
    }
    return line + '\n';
}

QByteArray encodedText(const QString& text)
{
    GOwnedString encoded(g_mime_utils_header_encode_text(formatOptions(), text.toUtf8().constData(), "utf-8"));
    return QByteArray(encoded.get());
}

// Folds an unstructured header at spaces.
QByteArray foldedLine(const char* name, const QByteArray& value)
{
    // Same folding as headerLine, but between space-separated words. A word longer than the line
    // is kept whole.
    QByteArray line = QByteArray(name) + ": ";
    qsizetype column = line.size();
    const QList<QByteArray> words = value.split(' ');
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0) {
            if (column + words[i].size() + 1 > 76) {
                line += "\n ";
                column = 1;
            } else {
                line += ' ';
                ++column;
            }
        }
        line += words[i];
        column += words[i].size();
    }
    return line + '\n';
}

GRef<GMimeMessage> transportHeaders(const PropertyBag& p)
{
    const QString text = p.string(pid::TransportMessageHeaders);
    // Returns an empty GRef when there are no transport headers, so the callers get a null
    // transport from get() and check for it.
    if (text.trimmed().isEmpty())
        return {};
    // The headers alone, then an empty body.
    const QByteArray bytes = text.toUtf8().trimmed() + "\n\n";
    // GMime parses the text as a message with an empty body. The blank line added above ends the
    // header block.
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    return GRef<GMimeMessage>(g_mime_parser_construct_message(parser.get(), reader::parserOptions()));
}

QByteArray dateHeader(const PropertyBag& p, GMimeMessage* transport)
{
    GDateTime* given = transport ? g_mime_message_get_date(transport) : nullptr;
    // The time is the submit time, else the delivery time, else the transport Date. With none of
    // them the header is written as "Date: " with no value.
    QDateTime when = p.time(pid::ClientSubmitTime);
    if (!when.isValid())
        when = p.time(pid::MessageDeliveryTime);
    if (!when.isValid() && !given)
        return {};
    GDateTime* utc = when.isValid() ? g_date_time_new_from_unix_utc(when.toSecsSinceEpoch()) : g_date_time_ref(given);
    // In the sender's zone when the transport headers tell it.
    GTimeZone* zone = g_time_zone_new_offset(given ? gint32(g_date_time_get_utc_offset(given) / G_TIME_SPAN_SECOND) : 0);
    GDateTime* local = g_date_time_to_timezone(utc, zone);
    GOwnedString text(g_mime_utils_header_format_date(local));
    g_date_time_unref(local);
    g_date_time_unref(utc);
    g_time_zone_unref(zone);
    return QByteArray(text.get());
}

QByteArray messageIdOf(const PropertyBag& p, GMimeMessage* transport)
{
    // The property comes first, the transport header second. Angle brackets are stripped and added
    // again, so "<a@b>" and "a@b" both give "<a@b>". An id holding a space or newline is dropped
    // rather than written into a broken header.
    QString id = p.string(pid::InternetMessageId).trimmed();
    if (id.isEmpty() && transport && g_mime_message_get_message_id(transport))
        id = QString::fromUtf8(g_mime_message_get_message_id(transport));
    if (id.startsWith(u'<') && id.endsWith(u'>'))
        id = id.mid(1, id.size() - 2);
    if (id.isEmpty() || id.contains(u' ') || id.contains(u'\n'))
        return {};
    return '<' + id.toUtf8() + '>';
}

QByteArray headersOf(const OutlookMessage& message)
{
    const PropertyBag& p = message.properties;
    const GRef<GMimeMessage> transport = transportHeaders(p);
    QByteArray out;
    const Mailbox from = senderOf(p, transport.get());
    // The four fields of the header block are always there, empty where the
    // item has no value (a draft has no sender, a note no recipients), so its
    // block shows every label as a message's does.
    out += (!from.name.isEmpty() || !from.address.isEmpty()) ? headerLine("From", {encodedMailbox(from)})
                                                            : QByteArray("From: \n");
    QList<QByteArray> to, cc, bcc;
    for (const PropertyBag& r : message.recipients) {
        const Mailbox m = RecipientOf(r);
        if (m.name.isEmpty() && m.address.isEmpty())
            continue;
        // The low four bits of RecipientType choose the list: 2 goes to Cc, 3 to Bcc, and anything
        // else, including a missing type (taken as 1), goes to To.
        const qint64 type = r.integer(pid::RecipientType).value_or(1) & 0xF;
        (type == 2 ? cc : type == 3 ? bcc : to) << encodedMailbox(m);
    }
    // Without recipient rows, the names the message shows.
    const auto names = [&](quint16 id, QList<QByteArray>& list) {
        if (!list.isEmpty())
            return;
        for (const QString& name : p.string(id).split(u';', Qt::SkipEmptyParts))
            if (!name.trimmed().isEmpty())
                list << encodedMailbox({name.trimmed(), {}});
    };
    if (message.recipients.empty()) {
        names(pid::DisplayTo, to);
        names(pid::DisplayCc, cc);
    }
    out += to.isEmpty() ? QByteArray("To: \n") : headerLine("To", to);
    if (!cc.isEmpty())
        out += headerLine("Cc", cc);
    if (!bcc.isEmpty())
        out += headerLine("Bcc", bcc);
    QString subject = p.string(pid::Subject);
    // An archive's subject may begin with two characters that give the length of its prefix.
    if (subject.size() >= 2 && subject.at(0) == QChar(1))
        subject.remove(0, 2);
    if (subject.isEmpty() && p.has(pid::NormalizedSubject))
        subject = p.string(pid::SubjectPrefix) + p.string(pid::NormalizedSubject);
    // Line breaks are replaced by spaces so the subject stays one header field before it is
    // encoded and folded.
    subject.replace(u'\r', u' ').replace(u'\n', u' ');
    out += subject.isEmpty() ? QByteArray("Subject: \n") : foldedLine("Subject", encodedText(subject));
    out += "Date: " + dateHeader(p, transport.get()) + '\n';
    if (const QByteArray id = messageIdOf(p, transport.get()); !id.isEmpty())
        out += "Message-ID: " + id + '\n';
    // Only values starting with '<' are written, so free text never becomes an In-Reply-To or
    // References header.
    for (const auto& [name, id] : {std::pair{"In-Reply-To", pid::InReplyToId}, std::pair{"References", pid::InternetReferences}}) {
        const QByteArray value = p.string(id).simplified().toUtf8();
        if (!value.isEmpty() && value.startsWith('<'))
            out += foldedLine(name, value);
    }
    return out;
}

// ---- the parts ---------------------------------------------------------

enum class Listing { ByValue, Reference, Object, Message };

// The per-attachment decisions Writer needs. attachment points into message.attachments, so a plan
// is only valid while that message exists.
struct AttachmentPlan {
    const OutlookAttachment* attachment = nullptr;
    Listing listing = Listing::ByValue;
    QString name;
    QByteArray mimeType;
    QString contentId;
    QString location;
    bool inline_ = false;
};

// Tries the long file name, then the short one, then the display name. Example: a third attachment
// with none of them is named "attachment 3".
QString attachmentName(const PropertyBag& a, size_t index)
{
    for (quint16 id : {pid::AttachLongFilename, pid::AttachFilename, pid::DisplayName}) {
        const QString name = a.string(id).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("attachment %1").arg(index + 1);
}

QByteArray typeOf(const PropertyBag& a, const QString& name)
{
    // The MIME tag is used only when it is a bare type/subtype. "image/png; name=x" or "png" fail
    // this test, and the type is then guessed from the name's extension.
    const QByteArray tag = a.string(pid::AttachMimeTag).trimmed().toLower().toLatin1();
    const qsizetype slash = tag.indexOf('/');
    if (slash > 0 && slash < tag.size() - 1 && !tag.contains(' ') && !tag.contains(';'))
        return tag;
    static const QMimeDatabase database;
    const QMimeType guessed = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return guessed.isDefault() ? QByteArrayLiteral("application/octet-stream") : guessed.name().toLatin1();
}

std::vector<AttachmentPlan> planAttachments(const OutlookMessage& message, const ChosenBody& body)
{
    std::vector<AttachmentPlan> plans;
    const QString html = body.kind == ChosenBody::Html ? QString::fromUtf8(body.content) : QString();
    for (size_t i = 0; i < message.attachments.size(); ++i) {
        const OutlookAttachment& a = message.attachments[i];
        const PropertyBag& p = a.properties;
        AttachmentPlan plan;
        plan.attachment = &a;
        plan.name = attachmentName(p, i);
        // A missing AttachMethod counts as by value. An attachment with a parsed embedded message
        // is always written as a message part, whatever its method says.
        const int method = int(p.integer(pid::AttachMethod).value_or(attach::ByValue));
        if (a.embedded)
            plan.listing = Listing::Message;
        else if (method == attach::ByReference || method == attach::ByReferenceOnly || method == attach::ByReferenceResolve)
            plan.listing = Listing::Reference;
        else if (method == attach::OleObject)
            plan.listing = Listing::Object;
        else if (method == attach::EmbeddedMessage)
            plan.listing = Listing::Object; // an attached message that could not be read
        plan.mimeType = typeOf(p, plan.name);
        plan.contentId = p.string(pid::AttachContentId).trimmed();
        if (plan.contentId.startsWith(u'<') && plan.contentId.endsWith(u'>'))
            plan.contentId = plan.contentId.mid(1, plan.contentId.size() - 2);
        plan.location = p.string(pid::AttachContentLocation).trimmed();
        // A picture the HTML shows goes next to it; the rest are attachments.
        plan.inline_ = plan.listing == Listing::ByValue &&
                       ((!plan.contentId.isEmpty() && html.contains(QStringLiteral("cid:") + plan.contentId, Qt::CaseInsensitive)) ||
                        (!plan.location.isEmpty() && html.contains(plan.location, Qt::CaseInsensitive)));
        plans.push_back(std::move(plan));
    }
    return plans;
}

class Writer {
public:
    explicit Writer(MimeSink& sink) : sink_(sink) {}

    // Header block, then MIME-Version, then the content. Used for the top-level message and again
    // for each attached message.
    void message(const OutlookMessage& message)
    {
        put(headersOf(message));
        put("MIME-Version: 1.0\n");
        content(message, true);
    }

    void content(const OutlookMessage& message, bool withBody)
    {
        ChosenBody body = withBody ? ChooseBody(message) : ChosenBody();
        const std::vector<AttachmentPlan> plans = planAttachments(message, body);
        std::vector<const AttachmentPlan*> inlined, attached;
        for (const AttachmentPlan& plan : plans)
            (plan.inline_ ? inlined : attached).push_back(&plan);
        // Inline attachments or imported RTF pictures put the body into a multipart/related part
        // together with them.
        const bool related = !inlined.empty() || !body.pictures.empty();
        // An appointment, contact, task or note shows its fields before its
        // body, in an HTML part of their own that comes first: the header
        // block goes into the first body tag of the message, so it stands
        // above them.
        const QString block = withBody ? ItemBlockHtmlOf(message) : QString();
        // Without a body and with nothing to attach, a single empty text/plain part is written.
        if (!withBody && attached.empty() && !related) {
            put("Content-Type: text/plain; charset=utf-8\n\n"); // nothing to show
            return;
        }
        // A mixed container is needed for attachments, for an item block, or when there is no
        // body. Example: an HTML body with one inlined picture and no other attachment becomes a
        // bare multipart/related part directly under the headers.
        const bool mixed = !attached.empty() || !withBody || !block.isEmpty();
        const QByteArray outer = mixed ? boundary() : QByteArray();
        if (mixed)
            put("Content-Type: multipart/mixed; boundary=\"" + outer + "\"\n\n");
        bool first = true;
        // Writes a delimiter before each part. All but the first get a leading newline, which
        // belongs to the delimiter. When there is no mixed container it writes nothing, and the
        // single part's headers follow the message headers directly.
        const auto next = [&] {
            if (mixed)
                put((first ? "--" : "\n--") + outer + '\n');
            first = false;
        };
        if (!block.isEmpty()) {
            next();
            put("Content-Type: text/html; charset=\"utf-8\"\nContent-Transfer-Encoding: 8bit\n\n<html><body>" +
                block.toUtf8() + "</body></html>\n");
        }
        if (related) {
            next();
            const QByteArray inner = boundary();
            put("Content-Type: multipart/related; type=\"text/html\"; boundary=\"" + inner + "\"\n\n");
            // The inner delimiters need no leading newline because bodyPart and base64 end their
            // output with one.
            put("--" + inner + '\n');
            bodyPart(body);
            for (const ChosenBody::Picture& picture : body.pictures) {
                put("--" + inner + '\n');
                GRef<GMimePart> part(newPart(picture.mimeType));
                g_mime_part_set_content_id(part.get(), picture.contentId.toUtf8().constData());
                g_mime_object_set_disposition(GMIME_OBJECT(part.get()), "inline");
                g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
                partHeaders(part.get());
                base64(picture.data);
            }
            for (const AttachmentPlan* plan : inlined) {
                put("--" + inner + '\n');
                attachment(*plan);
            }
            put("--" + inner + "--\n");
        } else if (withBody) {
            next();
            bodyPart(body);
        }
        for (const AttachmentPlan* plan : attached) {
            next();
            attachment(*plan);
        }
        if (mixed)
            put("\n--" + outer + "--\n");
    }

private:
    MimeSink& sink_;

    void put(const QByteArray& bytes) { sink_.write(bytes.constData(), bytes.size()); }

    // Each call gives a fresh boundary, so the nested related and mixed containers, and those of
    // attached messages, never share one.
    static QByteArray boundary() { return "=_quillmere_" + randomToken(); }

    // The text before the first '/' is the media type and the rest is the subtype.
    static GMimePart* newPart(const QByteArray& type)
    {
        const qsizetype slash = type.indexOf('/');
        return g_mime_part_new_with_type(type.left(slash).constData(), type.mid(slash + 1).constData());
    }

    void partHeaders(GMimePart* part)
    {
        // Only the headers of the part are formatted by GMime, followed by a blank line. The
        // caller writes the content after them, so attachment data never passes through GMime.
        GOwnedString headers(g_mime_object_get_headers(GMIME_OBJECT(part), formatOptions()));
        put(QByteArray(headers.get()) + '\n');
    }

    void bodyPart(const ChosenBody& body)
    {
        if (body.kind == ChosenBody::None) {
            put("Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n");
            put(body.note.toUtf8() + '\n');
            return;
        }
        QByteArray type = body.kind == ChosenBody::Html ? "text/html" : "text/plain";
        if (!body.charset.isEmpty())
            type += "; charset=\"" + body.charset + '"';
        put("Content-Type: " + type + "\nContent-Transfer-Encoding: 8bit\n\n");
        put(body.content);
        put("\n");
    }

    void attachment(const AttachmentPlan& plan)
    {
        const OutlookAttachment& a = *plan.attachment;
        if (plan.listing == Listing::Message) {
            // The part's body is the whole attached message, written by the recursive call to
            // message(). The depth is bounded because the readers keep MaxMessageDepth.
            GRef<GMimePart> part(newPart("message/rfc822"));
            g_mime_part_set_filename(part.get(), plan.name.toUtf8().constData());
            g_mime_object_set_disposition(GMIME_OBJECT(part.get()), "inline");
            GOwnedString headers(g_mime_object_get_headers(GMIME_OBJECT(part.get()), formatOptions()));
            // GMime gives message parts no Content-Transfer-Encoding of their own.
            put(QByteArray(headers.get()) + '\n');
            message(*a.embedded);
            return;
        }
        if (plan.listing == Listing::Reference || plan.listing == Listing::Object) {
            // Named only: the content is not in the message.
            GRef<GMimePart> part(newPart("message/external-body"));
            g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "access-type", "x-outlook");
            g_mime_part_set_filename(part.get(), plan.name.toUtf8().constData());
            g_mime_part_set_content_description(
                part.get(), plan.listing == Listing::Reference ? "by reference" : "embedded object");
            partHeaders(part.get());
            // The external-body part carries the attachment's own type as inner headers, and its
            // body is empty.
            put("Content-Type: " + plan.mimeType + "\n\n");
            return;
        }
        GRef<GMimePart> part(newPart(plan.mimeType));
        g_mime_part_set_filename(part.get(), plan.name.toUtf8().constData());
        g_mime_object_set_disposition(GMIME_OBJECT(part.get()), plan.inline_ ? "inline" : "attachment");
        if (!plan.contentId.isEmpty())
            g_mime_part_set_content_id(part.get(), plan.contentId.toUtf8().constData());
        if (!plan.location.isEmpty() && !plan.location.contains(u'\n'))
            g_mime_part_set_content_location(part.get(), plan.location.toUtf8().constData());
        g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
        partHeaders(part.get());
        // The attachment data is read only here, just before it is encoded. A missing reader gives
        // an empty part.
        base64(a.data ? a.data() : QByteArray());
    }

    void base64(const QByteArray& data)
    {
        constexpr qsizetype LineBytes = 57; // 76 characters a line
        // 57 bytes encode to exactly one 76-character line, so each chunk of 57×1024 bytes yields
        // 1024 whole lines and no line is split across chunks. Example: 100000 bytes are encoded
        // as chunks of 58368 and 41632 bytes, and only the last line is short.
        constexpr qsizetype Chunk = LineBytes * 1024;
        QByteArray lines;
        for (qsizetype at = 0; at < data.size(); at += Chunk) {
            const QByteArray encoded = data.mid(at, Chunk).toBase64();
            lines.clear();
            // Room for the encoded text plus one newline per 76 characters.
            lines.reserve(encoded.size() + encoded.size() / 76 + 2);
            for (qsizetype i = 0; i < encoded.size(); i += 76) {
                lines.append(encoded.constData() + i, std::min<qsizetype>(76, encoded.size() - i));
                lines.append('\n');
            }
            put(lines);
        }
    }
};

} // namespace

ChosenBody ChooseBody(const OutlookMessage& message)
{
    const PropertyBag& p = message.properties;
    ChosenBody body;
    const int native = int(p.integer(pid::NativeBody).value_or(0));
    // The native kind is tried first. If it fails, HTML, RTF and text are tried in that order, so
    // RTF may be attempted twice. Example: NativeBody 2 with damaged RTF and a Body property gives
    // the text body, with the RTF note kept but not written.
    const bool chosen = (native == NativeHtml && htmlBody(p, body)) || (native == NativeRtf && rtfBody(p, body)) ||
                        (native == NativePlain && textBody(p, body)) || htmlBody(p, body) || rtfBody(p, body) ||
                        textBody(p, body);
    if (!chosen)
        body.kind = ChosenBody::None;
    return body;
}

void WriteMessageMime(const OutlookMessage& message, MimeSink& sink)
{
    // GMime has to be set up before headersOf or a Writer part makes any GMime call.
    reader::ensureGMime();
    Writer(sink).message(message);
}

// Writes the content alone, without the header block or MIME-Version. With withBody false only the
// attachments are written, inside a mixed part.
void WriteContentMime(const OutlookMessage& message, MimeSink& sink, bool withBody)
{
    reader::ensureGMime();
    Writer(sink).content(message, withBody);
}

} // namespace qm::engine::outlook
