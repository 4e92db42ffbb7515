/*
 * Builds a detached, editable clone of an engine document for format writers to work on. The
 * clone's parent is a document whose loadResource returns nothing, so any resource lookup the
 * clone cannot answer itself ends there instead of reading a local file. After cloning, the title
 * is set on the copy. Each character run's link target is then passed through SafeLinkTarget:
 * unchanged targets stay, rewritten ones are replaced, and rejected ones are removed.
 */
#include "ExportCopy.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

#include <vector>

namespace qm::engine {

namespace {

// QTextDocument::resource() falls back to loadResource(), which reads a name
// without a resource as a local file unless the document's parent is another
// text document; it asks that parent first. This parent answers nothing.
class NothingFromFiles : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// Gathers every change first and applies them afterwards, since setting a char format can split or
// merge fragments and would disturb the fragment iteration in progress.
void keepOnlySafeLinks(QTextDocument& document)
{
    struct Change {
        int position;
        int length;
        QTextCharFormat format;
    };
    std::vector<Change> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::AnchorHref))
                continue;
            const QString href = format.anchorHref();
            const QString safe = SafeLinkTarget(href);
            if (safe == href)
                continue;
            // A rejected target loses its href; the anchor flag goes only when no anchor names
            // remain, so the run can still be the destination of a "#name" link.
            if (safe.isEmpty()) {
                format.clearProperty(QTextFormat::AnchorHref);
                if (format.anchorNames().isEmpty())
                    format.setAnchor(false);
            } else {
                format.setAnchorHref(safe);
            }
            // Formats change no text length, so the recorded positions stay valid while the list
            // is applied.
            changes.push_back({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(&document);
    cursor.beginEditBlock(); // no copy of the paragraph's text for each move
    for (const Change& change : changes) {
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
    cursor.endEditBlock();
}

} // namespace

QString SafeLinkTarget(const QString& href)
{
    const QString trimmed = href.trimmed();
    if (trimmed.isEmpty())
        return {};
    QByteArray encoded;
    if (trimmed.startsWith(u'#')) {
        encoded = QUrl::toPercentEncoding(trimmed.mid(1), "!$&'*+,;=:@/?-._~");
        encoded.prepend('#');
    } else {
        const QUrl url(trimmed, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || !(scheme == u"http" || scheme == u"https" || scheme == u"ftp" || scheme == u"mailto"))
            return {};
        encoded = url.toEncoded(QUrl::FullyEncoded);
    }
    QByteArray safe;
    for (const char c : encoded) {
        // Example: '(' is 0x28, giving "%28"; a control byte 0x07 gives "7", padded to "%07".
        if (c == '(' || c == ')' || c == '\\' || c == '"' || c == '<' || c == '>' || c == '`' ||
            uchar(c) <= 0x20 || uchar(c) >= 0x7f)
            safe += '%' + QByteArray::number(uchar(c), 16).toUpper().rightJustified(2, '0');
        else
            safe += c;
    }
    return QString::fromLatin1(safe);
}

ExportCopy::ExportCopy(const EngineDocument& document) : guard_(std::make_unique<NothingFromFiles>())
{
    if (document.text) {
        copy_ = document.text->clone(guard_.get());
    } else {
        copy_ = new QTextDocument(guard_.get());
    }
    copy_->setMetaInformation(QTextDocument::DocumentTitle, document.info.title);
    keepOnlySafeLinks(*copy_);
}

ExportCopy::~ExportCopy() = default; // the guard deletes the copy

} // namespace qm::engine
