#pragma once
// A Maildir folder: one file a message in cur/ and new/.

#include "Inputs.h"

namespace qm::engine {

// True when the folder holds the folders cur and new.
bool IsMaildir(const QString& folder);

// The files of a Maildir, those of cur then those of new, each sorted by name.
// A symbolic link (or anything but a file) comes with its refusal and is never
// followed: a Maildir that came out of an archive must not pull in files from
// elsewhere.
QList<InputMessage> MaildirMessages(const QString& folder);

// Its messages one at a time, each with its place; with summaries, each one's
// subject and Message-ID.
std::unique_ptr<MessageSource> OpenMaildir(const QString& folder, bool summaries);

} // namespace qm::engine
