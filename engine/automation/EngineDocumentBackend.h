#pragma once
// The document backend of the engine itself.

#include "engine/automation/DocumentBackend.h"

#include <memory>

namespace qm::automation {

// The engine's reader (format detected from the content) and its writers.
std::shared_ptr<DocumentBackend> engineDocumentBackend();

} // namespace qm::automation
