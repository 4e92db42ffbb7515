/*
 * Fakes an automation server for tests. registerIn enters two factories into the registry, one
 * that creates an instance and one that finds a running instance, and both share one State. Each
 * object they hand out writes into that same State: an Application, the Documents its Documents
 * member returns, and the Document that Open returns. Each call is appended to State::calls before
 * any configured failure is raised, so a failed call still shows in the log. Tests set and read
 * State through state() or operator->.
 */
#pragma once
// A stand-in for the document service, registered as "Word.Application" in a
// test's registry: records every call with its named arguments in order, and
// can be told to fail at creation, Open, SaveAs or Quit, or to have an instance
// running already.

#include "engine/automation/ClassRegistry.h"
#include "engine/automation/NamedArgumentBinding.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qm::test {

struct ServiceCall {
    QString object; // "Application", "Documents", "Document", "Running"
    QString member; // "" for the default property
    automation::NamedArguments arguments;
};

class RecordingDocumentService {
public:
    struct State {
        QList<ServiceCall> calls;
        int createFailure = 0; // failure number of creation; 0: creation works
        // When this is set and creation does not fail, the create factory logs its call and
        // returns a null object instead of an Application.
        bool createGivesNothing = false;
        // A nonzero number makes Documents.Open, Document.SaveAs or Application.Quit raise that
        // number, after the call has been logged.
        int openFailure = 0;
        int saveFailure = 0;
        int quitFailure = 0;
        // When set, a running instance exists whose default property is this.
        std::optional<automation::Variant> runningName;
        int created = 0;
        int live = 0; // created and not yet told to quit

        // Joins object and member for each call, e.g. "Application.create" or "Documents.Open"; a
        // default-property read shows as "Application." with an empty member.
        QStringList members() const
        {
            QStringList out;
            for (const auto& c : calls)
                out << c.object + QLatin1Char('.') + c.member;
            return out;
        }
    };

    RecordingDocumentService() : state_(std::make_shared<State>()) {}
    State& state() { return *state_; }
    State* operator->() { return state_.get(); }

    void registerIn(automation::ClassRegistry& registry,
                    const QString& programmaticId = QStringLiteral("Word.Application"))
    {
        // The lambdas capture this shared_ptr copy rather than this, so they reach the State
        // without going through the RecordingDocumentService object.
        auto state = state_;
        registry.registerClass(
            programmaticId,
            [state]() -> automation::ObjectPtr {
                state->calls.append({QStringLiteral("Application"), QStringLiteral("create"), {}});
                // The failure check comes after logging and before the counters, so a failed
                // creation shows in calls but not in created or live.
                if (state->createFailure)
                    raise(state->createFailure);
                if (state->createGivesNothing)
                    return nullptr;
                ++state->created;
                ++state->live;
                return std::make_shared<Application>(state, false);
            },
            [state]() -> automation::ObjectPtr {
                state->calls.append({QStringLiteral("Running"), QStringLiteral("get"), {}});
                if (!state->runningName)
                    return nullptr;
                // Running instances never touch created or live, and each lookup builds a new
                // Application.
                return std::make_shared<Application>(state, true);
            });
    }

private:
    class Document : public automation::AutomationObject {
    public:
        explicit Document(std::shared_ptr<State> s) : s_(std::move(s)) {}
        automation::Variant call(QStringView member, const automation::NamedArguments& a) override
        {
            s_->calls.append({QStringLiteral("Document"), member.toString(), a});
            // Any member other than SaveAs raises NoSuchMember, and it has already been logged by
            // then.
            if (!automation::sameName(member, u"SaveAs"))
                raise(err::NoSuchMember);
            if (s_->saveFailure)
                raise(s_->saveFailure);
            return {};
        }
        std::shared_ptr<State> s_;
    };

    class Documents : public automation::AutomationObject {
    public:
        explicit Documents(std::shared_ptr<State> s) : s_(std::move(s)) {}
        automation::Variant call(QStringView member, const automation::NamedArguments& a) override
        {
            s_->calls.append({QStringLiteral("Documents"), member.toString(), a});
            if (!automation::sameName(member, u"Open"))
                raise(err::NoSuchMember);
            if (s_->openFailure)
                raise(s_->openFailure);
            return automation::objectVariant(std::make_shared<Document>(s_));
        }
        std::shared_ptr<State> s_;
    };

    class Application : public automation::AutomationObject {
    public:
        Application(std::shared_ptr<State> s, bool running) : s_(std::move(s)), running_(running) {}
        automation::Variant defaultProperty() override
        {
            // The log names this object "Running" or "Application" by how it was obtained, so
            // tests can tell an attached instance from a created one.
            s_->calls.append({running_ ? QStringLiteral("Running") : QStringLiteral("Application"), {}, {}});
            // Only a running instance reports runningName; created ones, and running ones once
            // runningName is cleared, report "Recorder".
            return running_ && s_->runningName ? *s_->runningName : automation::Variant(QStringLiteral("Recorder"));
        }
        automation::Variant call(QStringView member, const automation::NamedArguments& a) override
        {
            s_->calls.append({running_ ? QStringLiteral("Running") : QStringLiteral("Application"),
                              member.toString(), a});
            if (automation::sameName(member, u"Documents"))
                return automation::objectVariant(std::make_shared<Documents>(s_));
            if (automation::sameName(member, u"Quit")) {
                if (s_->quitFailure)
                    raise(s_->quitFailure);
                // Only created instances decrement live, and only when Quit does not fail.
                if (!running_)
                    --s_->live;
                return {};
            }
            // Any member other than Documents and Quit raises NoSuchMember.
            raise(err::NoSuchMember);
        }
        std::shared_ptr<State> s_;
        bool running_;
    };

    std::shared_ptr<State> state_;
};

} // namespace qm::test
