/*
 * Hands out the one message of a file. The first call to next fills in its path and native name
 * and, when a summarizer was kept, its subject and Message-ID. Every later call returns false.
 */
#include "SingleMessageSource.h"

#include <QFile>

namespace qm::engine {

namespace {

class OneMessage final : public MessageSource {
public:
    OneMessage(const QString& path, std::function<void(InputMessage&)> summarize)
        : path_(path), summarize_(std::move(summarize))
    {
    }

    bool next(InputMessage& message) override
    {
        if (done_)
            return false;
        // Set before the summarizer runs, so a summarizer that throws still leaves the source
        // spent.
        done_ = true;
        message = InputMessage();
        message.path = path_;
        message.native = QFile::encodeName(path_);
        if (summarize_)
            summarize_(message);
        return true;
    }

private:
    QString path_;
    std::function<void(InputMessage&)> summarize_;
    bool done_ = false;
};

} // namespace

std::unique_ptr<MessageSource> SingleMessageSource(const QString& path, bool summaries,
                                                   std::function<void(InputMessage&)> summarize)
{
    // With summaries off the summarizer is dropped here, so next never calls it.
    return std::make_unique<OneMessage>(path, summaries ? std::move(summarize) : nullptr);
}

} // namespace qm::engine
