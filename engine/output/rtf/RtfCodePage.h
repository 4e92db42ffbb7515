#pragma once
// The windows-1252 byte that stands for a character, for the fallback that
// follows each \uN.

namespace qm::engine {

// The windows-1252 byte of a character, or -1 when the code page has none.
int Windows1252Byte(char16_t character);

} // namespace qm::engine
