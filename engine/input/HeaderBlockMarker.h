#pragma once
// The mark of the From/To/Subject/Date block that the preparation writes into a
// message's HTML body: an HTML comment, so nothing of it shows. The engine shows
// its own header lines above a message exactly when the HTML it renders for that
// message does not carry this mark, so a message never shows neither or both.
//
// The mark holds a secret drawn once per process, so it is this program's own
// word that it wrote the block: no message can carry it in advance, and a
// message that contains a mark of its own (to pass off a block of its own as
// the real one) gets the real block all the same; its text is just text. A
// document engine of the program's own in another process is given the
// secret of the process that prepares its messages, in its environment.

#include <QByteArray>

namespace qm::engine {

// "<!-- Quillmere header block SECRET -->", the same for the life of the process.
const QByteArray& HeaderBlockMarker();

// The environment variable that hands the secret to a process started by this
// one, and the value to put there.
inline constexpr char kHeaderBlockSecretVariable[] = "QUILLMERE_HEADER_BLOCK_SECRET";
QByteArray HeaderBlockSecret();

} // namespace qm::engine
