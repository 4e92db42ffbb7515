#pragma once
// An item of an Outlook archive read into the properties an Outlook message
// file holds (OutlookMessage): its own, one bag per recipient and per
// attachment, attached messages as messages of their own, named properties by
// their set and number. From there it is written as MIME as a .msg file of
// the same item is, so both convert alike.

#include "PstFile.h"

#include "engine/input/outlook/OutlookMessage.h"

namespace qm::engine::pst {

// Raises qm::Failure with the reason when the item cannot be read.
outlook::OutlookMessage ReadPstMessage(const PstFile& file, const PstItem& item);

// The item's own properties alone (what naming its document needs), in its
// code page. Raises qm::Failure with the reason when they cannot be read.
outlook::PropertyBag ReadPstProperties(const PstFile& file, const PstItem& item);

} // namespace qm::engine::pst
