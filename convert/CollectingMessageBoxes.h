#pragma once
// Message boxes for a program without a window: every box's text is kept for
// the caller to print; questions are answered Yes.

#include "support/MessageBoxes.h"

#include <QStringList>

namespace qm {

class CollectingMessageBoxes : public MessageBoxes {
public:
    BoxAnswer show(const BoxRequest& request) override
    {
        texts.append(request.text);
        return request.buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::Yes;
    }

    // A box text on one line: its line breaks become "; ", empty lines vanish.
    static QString oneLine(const QString& text);

    QStringList texts;
};

} // namespace qm
