#pragma once
// The source of a file that holds one message: it gives that message once,
// with its subject and Message-ID when summaries are asked for.

#include "Inputs.h"

#include <functional>
#include <memory>

namespace qm::engine {

// `summarize` fills in the subject and Message-ID of the message it is given
// (its path and native name are set); it is called only when summaries are
// asked for.
std::unique_ptr<MessageSource> SingleMessageSource(const QString& path, bool summaries,
                                                   std::function<void(InputMessage&)> summarize);

} // namespace qm::engine
