#pragma once
// The block an Outlook item beyond mail shows after its header block: the
// event block of an appointment or meeting item, a contact's, a task's or a
// note's, as HTML. Empty for a mail item.

#include "OutlookMessage.h"

#include <QString>

namespace qm::engine::outlook {

QString ItemBlockHtmlOf(const OutlookMessage& message);

} // namespace qm::engine::outlook
