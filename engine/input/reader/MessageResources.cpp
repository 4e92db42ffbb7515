/*
 * Indexes every leaf part of a message by Content-ID and by Content-Location, resolves references
 * from the HTML back to those parts, and caches decoded part bytes. indexParts must run before
 * find or referenceFor can return anything. Parts are indexed in document order, and the first
 * part to claim a key keeps it. referenceFor adds generated ids to the same Content-ID table, so
 * find resolves them like real ones.
 */
#include "MessageResources.h"

#include "GMimeSupport.h"

namespace qm::engine::reader {

namespace {

// Walks depth first, so leaves come in document order; the depth cap of 64 stops a deeply nested
// or looping structure from recursing without end.
void collectLeaves(GMimeObject* object, QList<GMimePart*>& leaves, int depth)
{
    if (!object || depth > 64)
        return;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i)
            collectLeaves(g_mime_multipart_get_part(multipart, i), leaves, depth + 1);
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* message = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (message)
            collectLeaves(g_mime_message_get_mime_part(message), leaves, depth + 1);
    } else if (GMIME_IS_PART(object)) {
        leaves << GMIME_PART(object);
    }
}

// Normalizing path segments lets "img/./a.png" and "img/a.png" share one key.
QString locationKey(const QUrl& url)
{
    return url.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
}

} // namespace

void MessageResources::indexParts(GMimeObject* root)
{
    QList<GMimePart*> leaves;
    collectLeaves(root, leaves, 0);
    for (GMimePart* part : leaves)
        indexPart(part);
}

void MessageResources::indexPart(GMimePart* part)
{
    if (const char* id = g_mime_part_get_content_id(part)) {
        // Ids are stored trimmed and lower-cased; a later part with the same id is ignored.
        const QString key = QString::fromUtf8(id).trimmed().toLower();
        if (!key.isEmpty() && !byContentId_.contains(key))
            byContentId_.insert(key, part);
    }
    if (const char* location = g_mime_part_get_content_location(part)) {
        const QUrl url(QString::fromUtf8(location).trimmed());
        if (url.isValid() && !url.isEmpty()) {
            const QString key = locationKey(url);
            if (!byLocation_.contains(key))
                byLocation_.insert(key, part);
        }
    }
}

GMimePart* MessageResources::find(const QUrl& ref) const
{
    if (ref.scheme().compare(u"cid", Qt::CaseInsensitive) == 0) {
        // The scheme is removed, the rest percent-decoded, trimmed, stripped of one pair of angle
        // brackets and lower-cased, so "cid:%3CImg1@X%3E" looks up "img1@x".
        QString id = QUrl::fromPercentEncoding(ref.toString(QUrl::RemoveScheme | QUrl::FullyEncoded).toUtf8());
        id = id.trimmed();
        if (id.startsWith(u'<') && id.endsWith(u'>'))
            id = id.mid(1, id.size() - 2);
        return byContentId_.value(id.toLower());
    }
    // Tried in turn: the exact location, the relative reference resolved against the base, then
    // each stored relative location resolved against the base; the last two scan the whole table.
    if (GMimePart* part = byLocation_.value(locationKey(ref)))
        return part;
    if (base_.isValid() && !base_.isEmpty() && ref.isRelative()) {
        const QUrl resolved = base_.resolved(ref);
        if (GMimePart* part = byLocation_.value(locationKey(resolved)))
            return part;
        // A part may name its location relative to the root while the HTML uses
        // the absolute form, or the other way round.
        for (auto it = byLocation_.cbegin(); it != byLocation_.cend(); ++it) {
            const QUrl candidate(it.key());
            if (candidate.isRelative() && locationKey(base_.resolved(candidate)) == locationKey(resolved))
                return it.value();
        }
    } else if (base_.isValid() && !base_.isEmpty()) {
        for (auto it = byLocation_.cbegin(); it != byLocation_.cend(); ++it) {
            const QUrl candidate(it.key());
            if (candidate.isRelative() && locationKey(base_.resolved(candidate)) == locationKey(ref))
                return it.value();
        }
    }
    return nullptr;
}

QString MessageResources::referenceFor(GMimePart* part)
{
    if (const char* id = g_mime_part_get_content_id(part)) {
        const QString key = QString::fromUtf8(id).trimmed();
        // The real id is used only when it maps back to this very part; if an earlier part owns
        // that id, this part gets a generated name instead.
        if (!key.isEmpty() && byContentId_.value(key.toLower()) == part)
            return QStringLiteral("cid:") + QString::fromLatin1(QUrl::toPercentEncoding(key, "@.!$&'()*+,;=:-_~"));
    }
    const QString key = QStringLiteral("part-%1@message.invalid").arg(byContentId_.size() + 1);
    byContentId_.insert(key, part);
    return QStringLiteral("cid:") + key;
}

qint64 MessageResources::decodedSize(GMimePart* part) const
{
    const auto it = bytes_.constFind(part);
    // A cached entry gives its size; otherwise the size is computed without caching the bytes.
    return it != bytes_.cend() ? it.value().size() : reader::decodedSize(part);
}

QByteArray MessageResources::bytes(GMimePart* part)
{
    auto it = bytes_.find(part);
    // The first call decodes and caches the bytes; later calls return the cached copy.
    if (it == bytes_.end())
        it = bytes_.insert(part, decodedContent(part));
    return it.value();
}

} // namespace qm::engine::reader
