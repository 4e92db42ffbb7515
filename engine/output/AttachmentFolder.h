#pragma once
// --attachments extract: a document's attachments saved as files in the folder
// beside its result, under the safe and unique names its attachment list shows.

#include "engine/document/MessageAttachments.h"

namespace qm::engine {

// Saves every attachment within the budget into message.folder (made when
// missing), each file written whole or not at all; a name is never a path, so
// nothing lands outside the folder. Raises qm::Failure when one cannot be saved.
void SaveAttachments(const MessageAttachments& message);

} // namespace qm::engine
