#pragma once
// An mbox file: messages one after another, each after a "From " envelope line,
// read as a stream with one message's header in memory at a time, so a mailbox
// of any size can be read.

#include "Inputs.h"

#include <functional>
#include <memory>

namespace qm::engine {

// The messages of an mbox; with summaries, each one's subject and Message-ID.
// Raises a failure when the file cannot be opened.
class MboxScanner : public MessageSource {
public:
    MboxScanner(const QString& path, bool summaries);
    ~MboxScanner() override;
    MboxScanner(const MboxScanner&) = delete;
    MboxScanner& operator=(const MboxScanner&) = delete;

    bool next(InputMessage& message) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// True for a file that begins with an envelope line and holds at least two
// messages; a message saved with its envelope line is one message, not a mailbox.
bool LooksLikeMbox(const QString& path, const QByteArray& head);

// The messages of an mbox through an index of where they are, kept in the file
// `indexPath` and made by one scan that parses nothing when it is missing or
// the mbox has changed since. Only the messages `wanted` (by their place) are
// read at all, for their subject and Message-ID; the others come with their
// place alone. So one shard of a large mbox reads the index and its own
// messages' bytes. Raises a failure when the mbox cannot be read.
std::unique_ptr<MessageSource> OpenMboxIndexed(const QString& path, const QString& indexPath,
                                               std::function<bool(int position)> wanted);

// One message of an mbox as a message file holds it: the lines an mbox writer
// escaped (">From ", ">>From ", ...) lose one ">". Raises a failure when the
// file cannot be read.
QByteArray ReadMboxMessage(const QString& path, qint64 begin, qint64 end);

} // namespace qm::engine
