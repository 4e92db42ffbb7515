#pragma once
// A document backend that records what it is asked and does no document work.

#include "engine/automation/DocumentBackend.h"

#include <QStringList>

namespace qm::test {

class NullDocumentBackend : public automation::DocumentBackend {
public:
    engine::EngineDocument open(const QString& path, const engine::PageSetup& page) override
    {
        opened << path;
        pages << page;
        return {};
    }
    void saveAs(const engine::EngineDocument&, const QString& path, const engine::OutputFormat& format) override
    {
        saved << path;
        formats << format.fileFormat;
    }

    QStringList opened;
    QList<engine::PageSetup> pages; // the page of each open, in order
    QStringList saved;
    QList<int> formats; // the FileFormat of each save, in order
};

} // namespace qm::test
