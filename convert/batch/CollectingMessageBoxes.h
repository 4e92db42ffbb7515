#pragma once
// Message boxes for a program without a window: the failures that would be
// reported in "Application Error" boxes are kept as values for the caller;
// questions are answered Yes, other boxes are passed over.

#include "support/MessageBoxes.h"

#include <QList>

namespace qm {

class CollectingMessageBoxes : public MessageBoxes {
public:
    BoxAnswer show(const BoxRequest& request) override
    {
        if (request.failure)
            failures.append(*request.failure);
        return request.buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::Yes;
    }

    QList<FailureReport> failures;
};

} // namespace qm
