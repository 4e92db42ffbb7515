#pragma once
// A folder-browser double: records every request and answers from a script,
// first answer first. With the script used up it answers like Cancel (empty text).

#include "support/FolderBrowser.h"

#include <QList>
#include <QStringList>

namespace qm::test {

class ScriptedFolderBrowser : public FolderBrowser {
public:
    struct Request {
        QWidget* owner = nullptr;
        QString prompt;
        QString startFolder;
    };

    QString BrowseForFolder(QWidget* owner, const QString& prompt,
                            const QString& startFolder) override
    {
        requests.append(Request{owner, prompt, startFolder});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }

    QList<Request> requests;
    QStringList answers;
};

} // namespace qm::test
