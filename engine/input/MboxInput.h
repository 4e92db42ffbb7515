#pragma once
// An mbox file: messages one after another, each after a "From " envelope line,
// read as a stream with one message's header in memory at a time, so a mailbox
// of any size can be read.

#include "Inputs.h"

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

// One message of an mbox as a message file holds it: the lines an mbox writer
// escaped (">From ", ">>From ", ...) lose one ">". Raises a failure when the
// file cannot be read.
QByteArray ReadMboxMessage(const QString& path, qint64 begin, qint64 end);

} // namespace qm::engine
