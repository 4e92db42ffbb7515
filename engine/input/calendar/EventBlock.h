#pragma once
// The event block: what an event or meeting item is (a request, a
// cancellation, a reply), what, when, where, who organizes and attends, and how
// it repeats, as the block of ItemBlock.h.

#include "Event.h"
#include "ItemBlock.h"

namespace qm::engine::calendar {

ItemBlock EventBlock(const Event& event);

// The blocks of several events as one piece of HTML, with a line for the
// events left out past a reader's budget.
QString EventsHtml(const std::vector<Event>& events, int leftOut);

} // namespace qm::engine::calendar
