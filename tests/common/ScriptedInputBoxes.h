#pragma once
// An input-box double: records every request and answers from a script, first
// answer first. With the script used up it answers like Cancel (empty text).

#include "support/InputBoxes.h"

#include <QList>
#include <QStringList>

namespace qm::test {

class ScriptedInputBoxes : public InputBoxes {
public:
    struct Request {
        QString prompt;
        QString title;
        QString defaultText;
    };

    QString InputBox(const QString& prompt, const QString& title,
                     const QString& defaultText) override
    {
        requests.append(Request{prompt, title, defaultText});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }

    QList<Request> requests;
    QStringList answers;
};

} // namespace qm::test
