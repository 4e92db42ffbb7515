#pragma once
// Reads an Outlook message file (.msg): the compound file's property streams,
// the recipient and attachment storages, attached messages (storages inside
// attachments, each a message of its own) and the named-property map.

#include "CompoundFile.h"
#include "OutlookMessage.h"

namespace qm::engine::outlook {

// The message in the file. Raises qm::Failure with the reason when the file
// is no Outlook message (a Word document is a compound file too) or when it is
// damaged: attached messages nested past MaxMessageDepth, more recipients or
// attachments than a message may have.
OutlookMessage ReadMsg(const CompoundFile& file);

// The named-property map of a message's root storage: property id (0x8000 and
// above) to its name.
QHash<quint16, PropertyName> ReadNamedProperties(const CompoundStorage& root);

} // namespace qm::engine::outlook
