/*
 * Handles a failure caught by a step. It counts the failure and lets the interceptor choose what
 * happens to it, falling back to Report when none is set. It logs that choice and acts on it, and
 * the abandoned check can then still end the operation.
 */
#include "GuardedSteps.h"

#include "ApplicationError.h"
#include "SupportLog.h"

namespace qm {

void GuardedSteps::handle(const Failure& failure)
{
    ++failures_;
    Decision decision = Decision::Report;
    if (interceptor_)
        decision = interceptor_(failure, current_);
    qCDebug(lcSupport) << "Step" << current_ << "of" << location_ << "failed:" << failure.description
                       << (decision == Decision::Report   ? "(reported)"
                           : decision == Decision::Ignore ? "(ignored)"
                                                          : "(the operation ends)");
    switch (decision) {
    case Decision::Report:
        try {
            ShowApplicationError(boxes_, location_, failure, current_, filePath_);
        } catch (...) {
            // A report that cannot be shown must not end the program or the operation.
        }
        break;
    case Decision::Ignore: break;
    case Decision::EndOperation: ended_ = true; break;
    }
    // This check runs after every decision, Ignore included. An operation that the decision let go
    // on still ends here.
    if (abandoned_ && abandoned_())
        ended_ = true;
}

} // namespace qm
