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

    QStringList opened;
    QStringList saved;
};

} // namespace qm::test
