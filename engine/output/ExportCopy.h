#pragma once
// The copy of an engine document that a writer of another format works on: it
// has the document's pictures and nothing can make it read a file, and its links
// lead only to web and mail addresses or within the document. Writers may change
// its layout (page size, margins) freely.

#include "engine/document/EngineDocument.h"

#include <QString>
#include <QTextDocument>

#include <memory>

namespace qm::engine {

class ExportCopy {
public:
    explicit ExportCopy(const EngineDocument& document);
    ~ExportCopy();
    ExportCopy(const ExportCopy&) = delete;
    ExportCopy& operator=(const ExportCopy&) = delete;

    QTextDocument& text() { return *copy_; }

private:
    std::unique_ptr<QTextDocument> guard_; // the copy's parent, which loads nothing
    QTextDocument* copy_ = nullptr;
};

// The link target kept for an href: http, https, ftp and mailto addresses and
// references within the document, with every character outside printable ASCII
// and the parentheses and backslash percent-encoded (writers copy it verbatim
// into their output); empty for anything else.
QString SafeLinkTarget(const QString& href);

} // namespace qm::engine
