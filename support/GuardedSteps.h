#pragma once
// Runs an operation as numbered, guarded steps. Step numbers are what failure
// reports show. When a step fails, the failure is reported ("Application Error")
// and the operation goes on with the step written after it:
//   - a plain step that fails goes on with the next step (also inside a loop);
//   - a conditional test that fails goes on into the branch the test guards, so
//     test() answers true for a failed test;
//   - a failure raised inside a called routine is caught at the calling step.
// The guard stays in force after a report: every failure gets its own box.
//
//   GuardedSteps op(boxes, QString::fromUtf16(location::PushButton9_Click));
//   QString folder;
//   op.step(100, [&] { folder = browse(); });
//   if (op.test(102, [&] { return folder.isEmpty(); })) return;

#include "Failure.h"
#include "MessageBoxes.h"

#include <QString>

#include <exception>
#include <functional>
#include <new>
#include <utility>

namespace qm {

class GuardedSteps {
public:
    // What to do with a failure before it is reported.
    enum class Decision {
        Report,       // the common "Application Error" box, then go on
        Ignore,       // clear it silently and go on with the next step
        EndOperation, // the operation ends at once (the caller has dealt with it)
    };
    using Interceptor = std::function<Decision(const Failure&, int step)>;

    // filePath, when not null, is added to every report ("f: " line).
    GuardedSteps(MessageBoxes& boxes, QString locationText, QString filePath = QString())
        : boxes_(boxes), location_(std::move(locationText)), filePath_(std::move(filePath))
    {
    }

    // A plain step. Returns true when it ran to its end without a failure.
    template <class F>
    bool step(int number, F&& body)
    {
        if (ended_)
            return false;
        current_ = number;
        try {
            std::forward<F>(body)();
            return true;
        } catch (const Failure& failure) {
            handle(failure);
        } catch (const std::bad_alloc&) {
            handle(makeFailure(err::OutOfMemory));
        } catch (const std::exception& e) {
            handle(Failure{err::InvalidCall, QString::fromLocal8Bit(e.what())});
        }
        return false;
    }

    // A conditional test. Returns the condition; a failing test counts as true,
    // because the operation goes on with the first step of the guarded branch.
    // Returns false once the operation has ended.
    template <class F>
    bool test(int number, F&& condition)
    {
        bool result = true;
        step(number, [&] { result = static_cast<bool>(std::forward<F>(condition)()); });
        return !ended_ && result;
    }

    // Looks at each failure before it is reported (the too-many-files case).
    void setInterceptor(Interceptor interceptor) { interceptor_ = std::move(interceptor); }

    // Asked after every failure: true ends the operation, because the window it
    // works for has been closed while the failure was being reported.
    void setAbandoned(std::function<bool()> abandoned) { abandoned_ = std::move(abandoned); }
    const std::function<bool()>& abandoned() const { return abandoned_; }

    // Ends the operation: later steps do not run.
    void end() { ended_ = true; }
    bool ended() const { return ended_; }

    int currentStep() const { return current_; }
    int failureCount() const { return failures_; }
    const QString& locationText() const { return location_; }
    MessageBoxes& boxes() const { return boxes_; }

private:
    void handle(const Failure& failure);

    MessageBoxes& boxes_;
    QString location_;
    QString filePath_;
    Interceptor interceptor_;
    std::function<bool()> abandoned_;
    int current_ = 0;
    int failures_ = 0;
    bool ended_ = false;
};

} // namespace qm
