#pragma once
// A combined document of quillmere-convert (--combine), made by a worker: the
// messages of a mailbox (or the message files given together) each prepared as
// for a document of its own (temporary copy, header block), opened by the
// engine and added to one PDF (engine/output/CombinedPdf.h), split into
// numbered volumes past what a reader can take; with --dedupe, a message the
// run has shown already gets a line of contents instead of its pages; with a
// load file, a row per message.

#include "BatchPlan.h"
#include "EntryOutcome.h"

#include <functional>

namespace qm {

// Where a document is split into volumes: past either, the next message
// starts "<name> (2).pdf", and so on.
struct VolumeLimits {
    qint64 bytes = qint64(1) << 30;
    int pages = 100000;
};

// The combined document of the entry. `alive` is called after each message
// (the worker tells its coordinator it is still at work).
EntryOutcome ConvertCombinedEntry(const BatchEntry& entry, const std::function<void()>& alive = {},
                                  const VolumeLimits& limits = {});

// A volume's name: "Inbox.pdf", "Inbox (2).pdf", ...
QString VolumePath(const QString& output, int volume);

} // namespace qm
