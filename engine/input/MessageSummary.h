#pragma once
// What naming a mailbox's document needs of a message: its subject and its
// Message-ID, from its header alone.

#include "Inputs.h"

#include "reader/GMimeInclude.h"

#include <QByteArray>

namespace qm::engine {

// The subject (decoded) and Message-ID of a parsed message; empty for none.
InputMessage SummaryOf(GMimeMessage* message);

// The same from a message's header lines (up to the empty line after them).
InputMessage SummaryOfHeader(const QByteArray& header);

} // namespace qm::engine
