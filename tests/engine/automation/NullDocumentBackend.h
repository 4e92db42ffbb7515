#pragma once
// A document backend that records what it is asked and does no document work.

#include "engine/automation/DocumentBackend.h"

#include <QStringList>

namespace qm::test {

class NullDocumentBackend : public automation::DocumentBackend {
public:
    std::unique_ptr<automation::OpenedDocument> open(const QString& path, const engine::PageSetup& page) override
    {
        opened << path;
        pages << page;
        return std::make_unique<Document>(*this);
    }

    QStringList opened;
    QList<engine::PageSetup> pages; // the page of each open, in order
    QStringList saved;
    QList<int> formats; // the FileFormat of each save, in order

private:
    struct Document : automation::OpenedDocument {
        explicit Document(NullDocumentBackend& backend) : backend(backend) {}
        void saveAs(const QString& path, const engine::OutputFormat& format) override
        {
            backend.saved << path;
            backend.formats << format.fileFormat;
        }
        NullDocumentBackend& backend;
    };
};

} // namespace qm::test
