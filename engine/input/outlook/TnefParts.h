#pragma once
// TNEF attachments (application/ms-tnef, usually winmail.dat) inside a MIME
// message become what they carry: each is replaced by a part with its body
// and its attachments, written by the same code that writes a .msg file as
// MIME. Its body shows where the TNEF part was: as the message's body when the
// message has none, after it otherwise, and not at all when it only repeats
// the message's own text. Its attachments are listed and its inline pictures
// resolve like the message's own.

#include "engine/input/reader/GMimeInclude.h"

namespace qm::engine::outlook {

// Replaces the TNEF parts of `message` and of the messages attached to it. A
// TNEF part that cannot be read stays as it is (an attachment), and the
// engine's log says why.
void ExpandTnefParts(GMimeMessage* message);

} // namespace qm::engine::outlook
