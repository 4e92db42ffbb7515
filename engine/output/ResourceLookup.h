#pragma once
// Looks up the images a document holds, and only those: while it lives, a
// name the document has no resource for is never loaded from a file.

#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class QTextDocument;

namespace qm::engine {

class ResourceLookup {
public:
    explicit ResourceLookup(QTextDocument* document);
    ~ResourceLookup();
    ResourceLookup(const ResourceLookup&) = delete;
    ResourceLookup& operator=(const ResourceLookup&) = delete;

    // The image resource of that name (QByteArray, QImage or QPixmap), or an
    // invalid value.
    QVariant image(const QString& name) const;

private:
    QTextDocument* m_document;
    QPointer<QObject> m_formerParent;
    std::unique_ptr<QTextDocument> m_guard;
};

} // namespace qm::engine
