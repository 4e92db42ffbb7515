#pragma once
// The mark of the From/To/Subject/Date block that the preparation writes into a
// message's HTML body: an HTML comment, so nothing of it shows. The engine shows
// its own header lines above a message exactly when the HTML it renders for that
// message does not carry this mark, so a message never shows neither or both.

namespace qm::engine {

inline constexpr char kHeaderBlockMarker[] = "<!-- Quillmere header block -->";

} // namespace qm::engine
