#pragma once
// The blocks of the Outlook items that are neither mail nor calendar: a
// contact (IPM.Contact, IPM.DistList): names, e-mail addresses, phones,
// company, title, postal addresses, web page, birthday; a task (IPM.Task):
// start and due dates, status, share done, owner; a note (IPM.StickyNote).

#include "OutlookMessage.h"

#include "engine/input/calendar/ItemBlock.h"

#include <optional>

namespace qm::engine::outlook {

std::optional<calendar::ItemBlock> ContactBlock(const OutlookMessage& message);
std::optional<calendar::ItemBlock> TaskBlock(const OutlookMessage& message);
std::optional<calendar::ItemBlock> NoteBlock(const OutlookMessage& message);

} // namespace qm::engine::outlook
