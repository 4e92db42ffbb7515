#pragma once
// Every modal message box the program shows goes through this interface, so tests
// can see each box and script the answers.

#include "Failure.h"

#include <QString>

namespace qm {

// A failure as the "Application Error" box reports it, as values: the
// operation's location text, its step, the failure. A front end without a
// window takes these instead of reading the box's text back.
struct FailureReport {
    QString location;
    int step = 0;
    Failure failure;
    QString filePath; // the file being read, when the report names one
};

enum class BoxIcon { None, Warning };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

struct BoxRequest {
    QString title;   // empty: the application title
    QString text;    // exactly as built; may hold CR and LF characters
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    const FailureReport* failure = nullptr; // set for an "Application Error" box
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual BoxAnswer show(const BoxRequest& request) = 0;

    // Convenience: an OK box without icon under the application title.
    void inform(const QString& text) { show(BoxRequest{{}, text, BoxIcon::None, BoxButtons::Ok}); }
    // Convenience: a Yes/No question without icon under the application title.
    bool askYesNo(const QString& text)
    {
        return show(BoxRequest{{}, text, BoxIcon::None, BoxButtons::YesNo}) == BoxAnswer::Yes;
    }
};

} // namespace qm
