#pragma once
// A document backend that records what it is asked and does no document work.

#include "engine/automation/DocumentBackend.h"

#include <QStringList>

namespace qm::test {

class NullDocumentBackend : public automation::DocumentBackend {
public:
    engine::EngineDocument open(const QString& path) override
    {
        opened << path;
        return {};
    }
    void saveAsRtf(const engine::EngineDocument&, const QString& path) override { saved << path; }
    void saveAs(const engine::EngineDocument& document, const QString& path, engine::SaveFormat format) override
    {
        if (format == engine::SaveFormat::Rtf)
            saveAsRtf(document, path);
        else
            saved << path;
        formats << int(format);
    }

    QStringList opened;
    QStringList saved;
    QList<int> formats; // the FileFormat of each save, in order
};

} // namespace qm::test
