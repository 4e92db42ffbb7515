#pragma once
// Doubles of the file dialog, the folder browser and the input box: each records
// how it was shown and answers from a script (an empty script answers "cancel").

#include "support/FileDialogs.h"
#include "support/FolderBrowser.h"
#include "support/InputBoxes.h"

#include <QList>
#include <QStringList>

namespace qm::test {

class ScriptedFileDialogs : public FileDialogs {
public:
    QList<QStringList> answers;  // the chosen full paths of each showing
    QList<OpenFileDialog> shown; // the properties at each showing

protected:
    QStringList chooseFiles(QWidget*, const OpenFileDialog& dialog) override
    {
        shown.append(dialog);
        return answers.isEmpty() ? QStringList() : answers.takeFirst();
    }
};

class ScriptedFolderBrowser : public FolderBrowser {
public:
    struct Call {
        QString prompt;
        QString startFolder;
    };
    QStringList answers;
    QList<Call> calls;

    QString BrowseForFolder(QWidget*, const QString& prompt, const QString& startFolder) override
    {
        calls.append({prompt, startFolder});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

class ScriptedInputBoxes : public InputBoxes {
public:
    struct Call {
        QString prompt;
        QString title;
        QString defaultText;
    };
    QStringList answers;
    QList<Call> calls;

    QString InputBox(const QString& prompt, const QString& title, const QString& defaultText) override
    {
        calls.append({prompt, title, defaultText});
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

} // namespace qm::test
