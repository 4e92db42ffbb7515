#pragma once
// One fuzz input through what a message goes through: the header block
// insertion, the engine's reader and its RTF writer; before them, for
// Outlook's formats, the .msg reader, the TNEF reader, the compressed-RTF
// decoder and the RTF importer. Failures raised as values
// are expected; anything else (a crash, a sanitizer report) is a finding.

#include <cstddef>
#include <cstdint>

namespace qm::test {

// Makes the application object the engine needs; call once before the first input.
void FuzzInitialize(int* argc, char*** argv);

void FuzzOpenAndSave(const std::uint8_t* data, std::size_t size);

} // namespace qm::test
