/*
 * Implements the engine's application object, its Documents collection and the documents it opens,
 * all sharing one EngineState, so after Quit every call on any of them raises ServerUnavailable.
 * Open binds its named arguments, checks Format, Paper and Attachments, then hands the file to the
 * backend; SaveAs picks the output format by its numeric code. RegisterEngine enters the class
 * into a registry with a running lookup that answers the local instance, or an object that knows
 * only the name of an instance in another process.
 */
#include "EngineApplication.h"

#include "NamedArgumentBinding.h"

#include "engine/output/Outputs.h"

namespace qm::automation {

namespace {

// What the application, its collection and its documents share: whether the
// instance has quit, and the files it works with.
struct EngineState {
    std::shared_ptr<DocumentBackend> backend;
    // The entry in the running table; it is revoked both on Quit and when the application object
    // is destroyed.
    RunningTable::Registration registration;
    // Set only by Quit and never cleared: once quit, the state stays dead.
    bool quit = false;
    // Raised by each successful Open and never lowered here, so Count tells how many documents
    // were opened since the instance was created.
    int openDocuments = 0;

    void checkAlive() const
    {
        if (quit)
            raiseAutomation(err::ServerUnavailable);
    }
};

class EngineDocumentObject final : public AutomationObject {
public:
    EngineDocumentObject(std::shared_ptr<EngineState> state, std::unique_ptr<OpenedDocument> document)
        : state_(std::move(state)), document_(std::move(document))
    {
    }

    Variant call(QStringView member, const NamedArguments& arguments) override
    {
        // Checked before the member name, so after Quit even an unknown member raises
        // ServerUnavailable rather than NoSuchMember.
        state_->checkAlive();
        if (sameName(member, u"SaveAs")) {
            saveAs(arguments);
            return {};
        }
        raiseAutomation(qm::err::NoSuchMember, member.toString());
    }

private:
    void saveAs(const NamedArguments& arguments)
    {
        // Of the names this binding takes, only Filename and FileFormat change what happens; the
        // rest are read and dropped.
        const NamedArgumentBinding a(arguments,
                                     {u"Filename", u"FileFormat", u"LockComments", u"Password",
                                      u"AddToRecentFiles", u"WritePassword", u"ReadOnlyRecommended",
                                      u"EmbedTrueTypeFonts", u"SaveNativePictureFormat", u"SaveFormsData",
                                      u"SaveAsAOCELetter"});
        const QString path = a.string(u"Filename");
        // FileFormat reads as -1 when absent; whenever OutputFormatOfCode gives no format for the
        // code, InvalidCall is raised naming the argument.
        const engine::OutputFormat* format = engine::OutputFormatOfCode(a.integer(u"FileFormat", -1));
        if (!format)
            raiseAutomation(qm::err::InvalidCall, QStringLiteral("FileFormat"));
        // Each ignored argument is still read through the binding, so whatever checks it makes on
        // a value apply even though the value has no effect.
        for (QStringView flag : {u"LockComments", u"AddToRecentFiles", u"ReadOnlyRecommended",
                                 u"EmbedTrueTypeFonts", u"SaveNativePictureFormat", u"SaveFormsData",
                                 u"SaveAsAOCELetter"})
            a.boolean(flag, false);
        a.string(u"Password");
        a.string(u"WritePassword");
        // This check comes after the format and the ignored arguments, so a bad FileFormat is
        // reported before an empty Filename; the empty name raises PathFileAccess through raise,
        // not raiseAutomation.
        if (path.isEmpty())
            raise(qm::err::PathFileAccess);
        document_->saveAs(path, *format);
    }

    std::shared_ptr<EngineState> state_;
    std::unique_ptr<OpenedDocument> document_;
};

class EngineDocuments final : public AutomationObject {
public:
    explicit EngineDocuments(std::shared_ptr<EngineState> state) : state_(std::move(state)) {}

    Variant call(QStringView member, const NamedArguments& arguments) override
    {
        state_->checkAlive();
        // The new document goes back wrapped in a variant, so the caller receives an object handle
        // it can call SaveAs on.
        if (sameName(member, u"Open"))
            return objectVariant(open(arguments));
        if (sameName(member, u"Count")) {
            expectNoArguments(arguments);
            return state_->openDocuments;
        }
        raiseAutomation(qm::err::NoSuchMember, member.toString());
    }

private:
    ObjectPtr open(const NamedArguments& arguments)
    {
        const NamedArgumentBinding a(arguments,
                                     {u"Filename", u"ConfirmConversions", u"ReadOnly", u"AddToRecentFiles",
                                      u"PasswordDocument", u"PasswordTemplate", u"Revert",
                                      u"WritePasswordDocument", u"WritePasswordTemplate", u"Format",
                                      u"XMLTransform", u"Paper", u"Original", u"OriginalName", u"Attachments",
                                      u"AttachmentFolder"});
        // Only an absent Filename raises ArgumentNotOptional here; one given as an empty string
        // goes on to the backend.
        if (!a.find(u"Filename"))
            raiseAutomation(err::ArgumentNotOptional, QStringLiteral("Filename"));
        const QString path = a.string(u"Filename");
        // The engine tells the formats apart by the file's content; it has no
        // reader to force.
        if (a.integer(u"Format", kOpenFormatAuto) != kOpenFormatAuto)
            raiseAutomation(qm::err::InvalidCall, QStringLiteral("Format"));
        for (QStringView flag : {u"ConfirmConversions", u"ReadOnly", u"AddToRecentFiles", u"Revert"})
            a.boolean(flag, false);
        for (QStringView text : {u"PasswordDocument", u"PasswordTemplate", u"WritePasswordDocument",
                                 u"WritePasswordTemplate", u"XMLTransform"})
            a.string(text);
        // An absent Paper reads as an empty string and is looked up like any other name; when
        // PageSetupNamed gives no setup, InvalidCall is raised.
        const std::optional<engine::PageSetup> page = engine::PageSetupNamed(a.string(u"Paper"));
        if (!page)
            raiseAutomation(qm::err::InvalidCall, QStringLiteral("Paper"));
        MessageOptions message;
        message.original = a.string(u"Original");
        message.originalName = a.string(u"OriginalName");
        message.attachmentFolder = a.string(u"AttachmentFolder");
        const QString mode = a.string(u"Attachments");
        // An empty Attachments keeps the List default; any other text must name a mode
        // AttachmentModeNamed knows.
        if (!mode.isEmpty()) {
            const std::optional<engine::AttachmentMode> named = engine::AttachmentModeNamed(mode);
            if (!named)
                raiseAutomation(qm::err::InvalidCall, QStringLiteral("Attachments"));
            message.attachments = *named;
        }
        // The backend opens first and the count rises after, so a failure it raises leaves Count
        // unchanged and no document object behind.
        auto document = std::make_shared<EngineDocumentObject>(
            state_, state_->backend->openMessage(path, *page, message));
        ++state_->openDocuments;
        return document;
    }

    std::shared_ptr<EngineState> state_;
};

class EngineApplicationObject final : public AutomationObject {
public:
    // The collection is made once, and every Documents call returns this same handle.
    explicit EngineApplicationObject(std::shared_ptr<EngineState> state)
        : state_(std::move(state)), documents_(std::make_shared<EngineDocuments>(state_))
    {
    }

    // Released without being told to quit: the instance ends all the same.
    ~EngineApplicationObject() override { state_->registration.revoke(); }

    Variant defaultProperty() override
    {
        // The application's value is its name, like Name, but only while the instance has not
        // quit.
        state_->checkAlive();
        return QString::fromUtf16(kEngineApplicationName);
    }

    Variant call(QStringView member, const NamedArguments& arguments) override
    {
        state_->checkAlive();
        if (sameName(member, u"Documents")) {
            expectNoArguments(arguments);
            return objectVariant(documents_);
        }
        if (sameName(member, u"Name")) {
            expectNoArguments(arguments);
            return QString::fromUtf16(kEngineApplicationName);
        }
        if (sameName(member, u"Quit")) {
            // Nothing is ever left unsaved in a way the engine could ask about, so
            // the usual options of quitting are taken and have no effect.
            const NamedArgumentBinding a(arguments, {u"SaveChanges", u"OriginalFormat", u"RouteDocument"});
            // The state is marked dead before the registration is revoked, so the collection and
            // documents a caller still holds fail from now on.
            state_->quit = true;
            state_->registration.revoke();
            return {};
        }
        raiseAutomation(qm::err::NoSuchMember, member.toString());
    }

private:
    std::shared_ptr<EngineState> state_;
    ObjectPtr documents_;
};

// An engine instance of another process: only its name can be read here.
class OtherProcessEngine final : public AutomationObject {
public:
    explicit OtherProcessEngine(QString name) : name_(std::move(name)) {}

    // Has no shared state to check, so unlike the local application it answers its name at any
    // time.
    Variant defaultProperty() override { return name_; }

    Variant call(QStringView member, const NamedArguments& arguments) override
    {
        if (sameName(member, u"Name")) {
            expectNoArguments(arguments);
            return name_;
        }
        raiseAutomation(qm::err::NoSuchMember, member.toString());
    }

private:
    QString name_;
};

} // namespace

ObjectPtr CreateEngineApplication(const std::shared_ptr<RunningTable>& table,
                                  const std::shared_ptr<DocumentBackend>& backend)
{
    auto state = std::make_shared<EngineState>();
    state->backend = backend;
    auto application = std::make_shared<EngineApplicationObject>(state);
    // Without a table the application is made but never entered, so the running lookup can never
    // find it.
    if (table)
        state->registration = table->enter(QString::fromUtf16(kDocumentServiceClass), application,
                                           QString::fromUtf16(kEngineApplicationName));
    return application;
}

void RegisterEngine(ClassRegistry& registry, std::shared_ptr<RunningTable> table,
                    std::shared_ptr<DocumentBackend> backend)
{
    const QString id = QString::fromUtf16(kDocumentServiceClass);
    // The factory makes a fresh instance on each createObject; the captured table and backend are
    // shared by all of them.
    registry.registerClass(
        id, [table, backend] { return CreateEngineApplication(table, backend); },
        [table, id]() -> ObjectPtr {
            // No table or no live entry: the lookup answers null, which getRunningObject turns
            // into CannotCreateObject.
            if (!table)
                return nullptr;
            const auto found = table->findLive(id);
            if (!found)
                return nullptr;
            // An instance of this process comes back as the very object; one of another process
            // only as a name-only object.
            if (found->local)
                return found->local;
            return std::make_shared<OtherProcessEngine>(found->name);
        });
}

} // namespace qm::automation
