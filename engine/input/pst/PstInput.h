#pragma once
// An Outlook archive (.pst, .ost) as a mailbox: one message a time in folder
// order, each with its folder and its identifier in the archive, read through
// libpff and written as MIME as a .msg file of the same item is.

#include "engine/input/Inputs.h"

namespace qm::engine {

bool ClaimsPst(const QString& path, const QByteArray& head);

// The archive's items; with summaries, each one's subject and Message-ID. An
// item or folder that cannot be read comes as a message with its refusal.
// Raises qm::Failure when the archive cannot be opened.
std::unique_ptr<MessageSource> OpenPst(const QString& path, bool summaries);

// The same, going on after a place an earlier walk reached (a place of
// InputMessage::place): everything up to it is skipped.
std::unique_ptr<MessageSource> OpenPstAfter(const QString& path, const QString& place, bool summaries);

// One item as MIME. Raises qm::Failure with the reason when it cannot be read.
QByteArray ReadPstItemAsMime(const QString& path, quint32 item);

} // namespace qm::engine
