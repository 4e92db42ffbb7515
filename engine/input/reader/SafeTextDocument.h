#pragma once
// The text document that HTML from a message is imported into. Qt's own
// loadResource reads local files (and follows file: URLs, absolute paths and
// stylesheet imports); this one serves only the parts of the message being read
// and small data: URLs, and never opens a file, device, pipe or network address.

#include <QSet>
#include <QTextDocument>

namespace qm::engine::reader {

class MessageResources;

class SafeTextDocument : public QTextDocument {
    Q_OBJECT
public:
    // The largest data: URL that is decoded (its encoded length).
    static constexpr qsizetype MaxDataUrlLength = 8 * 1024 * 1024;

    explicit SafeTextDocument(QObject* parent = nullptr);

    // Parts of the message that references may name; null for none.
    void setMessageResources(MessageResources* resources) { resources_ = resources; }
    MessageResources* messageResources() const { return resources_; }

    QVariant loadResource(int type, const QUrl& name) override;

    // After HTML was imported: every image that names a resource of the message
    // gets that resource (the image file's bytes) and its size; any other image
    // (remote, local, missing, undecodable) is replaced by its alternative text,
    // so that nothing later tries to load it from elsewhere.
    void settleImages();

    // Ends the reading: from now on loadResource serves nothing (the message it
    // served from is gone).
    void seal() { resources_ = nullptr; sealed_ = true; }

private:
    QByteArray imageBytes(const QUrl& name);

    MessageResources* resources_ = nullptr;
    bool sealed_ = false;
    QSet<QString> settled_; // image names that already have their resource
};

// The bytes of a data: URL, or null when it is not one or is too long.
QByteArray decodeDataUrl(const QUrl& url, qsizetype maxLength);

} // namespace qm::engine::reader
