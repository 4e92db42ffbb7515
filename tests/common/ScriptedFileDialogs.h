#pragma once
// An open-file dialog double: records the properties at every showing and answers
// with the chosen full paths from a script (an empty script answers like Cancel).
// The returned text and its limit are built by the real FileDialogs code.

#include "support/FileDialogs.h"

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

} // namespace qm::test
