#pragma once
// A message-box double: records every box and answers from a script
// (default: OK for OK boxes, Yes for questions).

#include "support/MessageBoxes.h"

#include <QList>

namespace qm::test {

class RecordingMessageBoxes : public MessageBoxes {
public:
    BoxAnswer show(const BoxRequest& request) override
    {
        shown.append(request);
        if (request.buttons == BoxButtons::Ok)
            return BoxAnswer::Ok;
        if (!answers.isEmpty())
            return answers.takeFirst();
        return BoxAnswer::Yes;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const auto& b : shown)
            out << b.text;
        return out;
    }

    QList<BoxRequest> shown;
    QList<BoxAnswer> answers; // for Yes/No questions, in order
};

} // namespace qm::test
