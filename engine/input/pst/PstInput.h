#pragma once
// An Outlook archive (.pst, .ost) as a mailbox: one message a time in folder
// order, each with its folder and its identifier in the archive, read through
// libpff and written as MIME as a .msg file of the same item is.

#include "engine/input/Inputs.h"

#include <functional>

namespace qm::engine {

bool ClaimsPst(const QString& path, const QByteArray& head);

// The archive's items; with summaries, each one's subject and Message-ID. An
// item or folder that cannot be read comes as a message with its refusal.
// Raises qm::Failure when the archive cannot be opened.
std::unique_ptr<MessageSource> OpenPst(const QString& path, bool summaries);

// The same, going on after a place an earlier walk reached (a place of
// InputMessage::place): everything up to it is skipped.
std::unique_ptr<MessageSource> OpenPstAfter(const QString& path, const QString& place, bool summaries);

// The same, telling `beforeRead` the place of each step before it reads it,
// and `entered` each folder it enters (its indices as a place gives them, and
// its names): a process that reads an archive for another one says what it
// was reading when it crashes.
std::unique_ptr<MessageSource> OpenPstWatched(const QString& path, const QString& after, bool summaries,
                                              std::function<void(const QString& place)> beforeRead,
                                              std::function<void(const QString& folder, const QStringList& names)> entered);

// How many items the archive's folders hold, counted without reading one.
qint64 CountPstItems(const QString& path);

// Every item of an archive in memory, read and written as MIME, each given to
// `item` (what the fuzz entry of the reader does); returns how many were read.
// Raises qm::Failure when the archive cannot be opened.
int ReadEveryPstItem(const QByteArray& archive, const std::function<void(const QByteArray& mime)>& item);

// One item as MIME. Raises qm::Failure with the reason when it cannot be read.
QByteArray ReadPstItemAsMime(const QString& path, quint32 item);

} // namespace qm::engine
