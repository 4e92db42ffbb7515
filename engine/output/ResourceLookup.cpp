#include "ResourceLookup.h"

#include <QTextDocument>
#include <QUrl>

namespace qm::engine {

namespace {

// QTextDocument::resource() falls back to loadResource(), which reads a name
// without a resource as a local file unless the document's parent is another
// text document; it asks that parent first. This parent answers nothing, so a
// message naming "/etc/passwd" as a picture gets no picture.
class NothingFromFiles : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

ResourceLookup::ResourceLookup(QTextDocument* document)
    : m_document(document), m_formerParent(document ? document->parent() : nullptr)
{
    if (!m_document)
        return;
    m_guard = std::make_unique<NothingFromFiles>();
    m_document->setParent(m_guard.get());
}

ResourceLookup::~ResourceLookup()
{
    if (m_document)
        m_document->setParent(m_formerParent.data());
}

QVariant ResourceLookup::image(const QString& name) const
{
    if (!m_document || name.isEmpty())
        return {};
    return m_document->resource(QTextDocument::ImageResource, QUrl(name));
}

} // namespace qm::engine
