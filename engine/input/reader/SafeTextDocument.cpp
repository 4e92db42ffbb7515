/*
 * Serves the images and stylesheets that imported message HTML asks for, and afterwards ties every
 * image in the document to bytes from the message or removes it. decodeDataUrl unpacks data: URLs.
 * loadResource answers Qt's requests from those URLs or from the parts indexed by the
 * MessageResources set on the document, and refuses anything else. settleImages walks the finished
 * document and loads each image it has not settled yet through loadResource. It then either
 * registers the image's bytes and completes its size, or swaps the image for its alternative text.
 * seal() turns loadResource off, so settleImages has to run before sealing.
 */
#include "SafeTextDocument.h"

#include "CharsetDecoding.h"
#include "DocumentFonts.h"
#include "GMimeSupport.h"
#include "LongWords.h"
#include "MessageResources.h"

#include "engine/document/EngineLog.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>

#include <vector>

namespace qm::engine::reader {

// The text is everything after "data:". The part before the first comma is the header, for example
// "image/png;base64", and the part after it is the payload. An empty result means no data: scheme,
// a text over maxLength, or no comma.
QByteArray decodeDataUrl(const QUrl& url, qsizetype maxLength)
{
    if (url.scheme().compare(u"data", Qt::CaseInsensitive) != 0)
        return {};
    const QByteArray text = url.toEncoded(QUrl::RemoveScheme);
    // The limit applies to the encoded form, before percent or base64 decoding, so the decoding
    // work is bounded by maxLength.
    if (text.size() > maxLength)
        return {};
    const qsizetype comma = text.indexOf(',');
    if (comma < 0)
        return {};
    // The header is lowercased only for the ";base64" test, so ";BASE64" counts too. The payload
    // keeps its case.
    const QByteArray header = text.left(comma).toLower();
    const QByteArray payload = QByteArray::fromPercentEncoding(text.mid(comma + 1));
    if (header.endsWith(";base64"))
        return QByteArray::fromBase64(payload);
    return payload;
}

SafeTextDocument::SafeTextDocument(QObject* parent) : QTextDocument(parent)
{
    setDefaultFont(documentFont());
}

QVariant SafeTextDocument::loadResource(int type, const QUrl& name)
{
    // Sealing already clears resources_; this flag also stops data: URLs, which need no message.
    if (sealed_)
        return {};
    // Other resource kinds, such as HTML subdocuments, are never served.
    if (type != ImageResource && type != StyleSheetResource)
        return {};
    if (name.scheme().compare(u"data", Qt::CaseInsensitive) == 0) {
        const QByteArray bytes = decodeDataUrl(name, MaxDataUrlLength);
        // An empty decode is refused outright, whatever the cause: a URL over MaxDataUrlLength, no
        // comma, or an empty payload.
        if (bytes.isEmpty())
            return {};
        // A data: stylesheet has no declared charset, so decodeText gets an empty one. Images go
        // back as raw bytes for Qt or settleImages to decode.
        if (type == StyleSheetResource)
            return decodeText(bytes, {}, false);
        return bytes;
    }
    // With no resources set, or after sealing, every reference that is not data: ends up refused
    // below.
    GMimePart* part = resources_ ? resources_->find(name) : nullptr;
    if (!part) {
        // Nothing outside the message is ever fetched: no network, no local files.
        const QString scheme = name.scheme().toLower();
        // This reason only feeds the debug log; the caller gets an empty QVariant in every case.
        const char* why = scheme == u"file"  ? "a local file"
                          : scheme == u"cid" ? "no part of the message has that Content-ID"
                          : scheme.isEmpty() ? "no part of the message has that location"
                                             : "a remote resource";
        qCDebug(lcEngine) << "Resource refused," << why << "-" << name.toDisplayString();
        return {};
    }
    // Records the part as referenced in MessageResources before its bytes are read.
    resources_->markUsed(GMIME_OBJECT(part));
    const QByteArray bytes = resources_->bytes(part);
    if (type == StyleSheetResource)
        return decodeText(bytes, contentTypeParameter(GMIME_OBJECT(part), "charset"), false);
    return bytes;
}

QByteArray SafeTextDocument::imageBytes(const QUrl& name)
{
    const QVariant value = loadResource(ImageResource, name);
    // loadResource returns a QString for stylesheets and an empty QVariant on refusal; both come
    // out here as empty bytes.
    return value.userType() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

void SafeTextDocument::settleImages()
{
    struct Image {
        int position;
        QTextImageFormat format;
    };
    std::vector<Image> images;
    // Images are gathered before any edit, because replacing an image changes the fragments the
    // loop is walking.
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Images whose name is already in settled_ were handled by an earlier call, so this
            // can run again after more HTML is appended without reloading them.
            if (!format.isImageFormat() || settled_.contains(format.toImageFormat().name()))
                continue;
            // An image fragment can cover several object characters, one image each. A fragment at
            // position 40 with length 2 gives entries at 40 and 41.
            for (int i = 0; i < fragment.length(); ++i)
                images.push_back({fragment.position() + i, format.toImageFormat()});
        }
    }

    // Last to first, so that replacing one image keeps the positions of the others.
    QTextCursor cursor(this);
    cursor.beginEditBlock(); // no copy of the paragraph's text for each move
    for (auto it = images.rbegin(); it != images.rend(); ++it) {
        cursor.setPosition(it->position);
        // Selects exactly the one object character of this image.
        cursor.setPosition(it->position + 1, QTextCursor::KeepAnchor);
        QTextImageFormat format = it->format;
        const QUrl url(format.name());
        const QByteArray bytes = imageBytes(url);
        QImage image;
        if (!bytes.isEmpty()) {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            image = reader.read();
        }
        if (image.isNull()) {
            // The replacement keeps the fragment's other character properties, such as font,
            // colour and link. It drops every image property, so the inserted text is plain text.
            QTextCharFormat text = format;
            for (int property : {int(QTextFormat::ObjectType), int(QTextFormat::ImageName),
                                 int(QTextFormat::ImageTitle), int(QTextFormat::ImageAltText),
                                 int(QTextFormat::ImageWidth), int(QTextFormat::ImageHeight),
                                 int(QTextFormat::ImageQuality)})
                text.clearProperty(property);
            const QString alt = format.property(QTextFormat::ImageAltText).toString();
            // Without alt text the image character is simply removed; with it, the text takes the
            // image's place with its long words broken.
            if (alt.isEmpty())
                cursor.removeSelectedText();
            else
                cursor.insertText(breakLongWords(alt), text);
            continue;
        }
        // Adding the bytes to the document's resource cache lets layout find the image without
        // another loadResource call, which after seal() would return nothing.
        addResource(ImageResource, url, bytes);
        settled_.insert(format.name());
        const bool hasWidth = format.hasProperty(QTextFormat::ImageWidth);
        const bool hasHeight = format.hasProperty(QTextFormat::ImageHeight);
        // A missing side is derived from the decoded image's aspect ratio. For a 200×100 image
        // with only height 50 given, the width becomes 50·200/100 = 100.
        if (!hasWidth || !hasHeight) {
            const qreal w = image.width();
            const qreal h = image.height();
            if (!hasWidth && !hasHeight) {
                format.setWidth(w);
                format.setHeight(h);
            } else if (!hasWidth) {
                // The h > 0 guard avoids a division by zero and falls back to the image's own
                // width.
                format.setWidth(h > 0 ? format.height() * w / h : w);
            } else {
                format.setHeight(w > 0 ? format.width() * h / w : h);
            }
            // The format is rewritten only when a size was filled in; an image with both sizes
            // given keeps its format untouched.
            cursor.setCharFormat(format);
        }
    }
    cursor.endEditBlock();
}

} // namespace qm::engine::reader
