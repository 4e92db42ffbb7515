#pragma once
// The fuzz entries, one per reader of untrusted bytes: each takes one input
// through its reader and on through what a message goes through (the header
// block insertion, the engine's reader and its RTF writer). Failures raised as
// values are expected; anything else (a crash, a hang, a sanitizer report) is
// a finding. The libFuzzer programs (fuzz_<reader>) and the seed replay
// (tst_fuzzseeds) share them.

#include <QList>

#include <cstddef>
#include <cstdint>

namespace qm::test {

struct FuzzReader {
    const char* name; // its fuzz program is fuzz_<name>, its seeds tests/engine/fuzz-seeds/<name>/
    void (*run)(const std::uint8_t* data, std::size_t size);
};

// msg: Outlook .msg files; tnef: TNEF streams, as the winmail.dat of a message;
// rtf: RTF bodies, compressed or plain; mime: message files as the engine opens
// them (MIME, HTML, plain text); calendar: iCalendar text, read and shown, and
// as the text/calendar part of a message; archive: Outlook archives, every item
// converted; appointment: an appointment's recurrence pattern and time-zone
// blobs (the first byte says which).
const QList<FuzzReader>& FuzzReaders();

// The reader of that name; null when there is none.
const FuzzReader* FuzzReaderNamed(const char* name);

// Makes the application object the engine needs; call once before the first input.
void FuzzInitialize(int* argc, char*** argv);

} // namespace qm::test
