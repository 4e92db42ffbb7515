/*
 * Tries the item readers in turn, appointment first, then contact, task and note, and renders the
 * first block found as HTML; an unrecognised item gives an empty string.
 */
#include "ItemBlocks.h"

#include "AppointmentItem.h"
#include "ContactItem.h"

#include "engine/input/calendar/EventBlock.h"

namespace qm::engine::outlook {

QString ItemBlockHtmlOf(const OutlookMessage& message)
{
    if (const std::optional<calendar::Event> event = ReadAppointment(message))
        return calendar::ItemBlockHtml(calendar::EventBlock(*event));
    for (const auto read : {&ContactBlock, &TaskBlock, &NoteBlock})
        if (const std::optional<calendar::ItemBlock> block = read(message))
            return calendar::ItemBlockHtml(*block);
    return {};
}

} // namespace qm::engine::outlook
