#include "interfaces/KeptConfigChanges.h"

#include "interfaces/ConfigClient.h"
#include "interfaces/ConfigMirror.h"
#include "interfaces/ErrorTrap.h"
#include "interfaces/SavableText.h"
#include "platform/automation/AutomationBus.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/CallBound.h"
#include "platform/automation/RemoteObject.h"
#include "platform/runtime/VariantConversion.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTimer>
#include <cmath>
#include <map>

Q_DECLARE_LOGGING_CATEGORY(lcConfigClient)

namespace qv {

namespace {

    struct KeptChange
    {
        std::shared_ptr<ConfigMirrorNode> target;
        QVariant value;
        QString reference; // for the developer log

        QString described() const { return reference + QStringLiteral(" = ") + value.toString(); }
    };

    struct State
    {
        KeptConfigChanges::RefusalListener refusalListener;
        QList<KeptChange> changes;
        std::optional<KeptChange> inFlight; // taken off the list while its call waits
        // Sent, but their calls ran out their bound: the store carries them out when it runs, and
        // they read as made until it has answered them. By the number each was sent with.
        std::map<quint64, KeptChange> unanswered;
        quint64 sentCount = 0;
        bool sending = false;
        bool watchingAnswers = false;
        int hurried = 0;
    };

    State& state()
    {
        static State s_state;
        return s_state;
    }

    // The bus name of the attached configuration store; empty for a tree in this process.
    QString storeOwner()
    {
        const ConfigEntryRef root = ConfigClient::root();
        if (root.isNull())
            return {};
        const ObjectHandle& handle = root.handle();
        return handle.remote() ? handle.remote()->owner() : QString();
    }

    bool storeSilent()
    {
        const AutomationBus* bus = AutomationBus::existingInstance();
        const QString owner = storeOwner();
        return bus && !owner.isEmpty() && bus->isSilent(owner);
    }

    // Changes kept, or one on its way whose call has not gone out for sure.
    bool anyKept()
    {
        return !state().changes.isEmpty() || state().inFlight;
    }

    const ErrorTrap s_trap(QStringLiteral("Config"), QStringLiteral("KeptConfigChanges"));

    // A change told done that the store did not make, once it answered: the error log has it, and
    // the program's listener tells the person.
    void reportNotMade(const KeptChange& change, const QString& why)
    {
        const QString message
            = QStringLiteral("A change asked while the configuration store did not answer was not made: ")
            + change.described() + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')');
        qCWarning(lcConfigClient).noquote() << message;
        s_trap.log("SendKept", message);
        if (const KeptConfigChanges::RefusalListener listener = state().refusalListener)
            listener(message);
    }

    AutomationError notCarriedOut()
    {
        return AutomationError(AutomationError::CallFailed,
            QStringLiteral("The configuration store does not answer: the change was not made"));
    }

    // Whether the store takes the value exactly as asked, type and all: a plain value of the
    // entry's own content type.
    bool takesAsAsked(const ConfigMirrorNode& entry, const QVariant& value)
    {
        if (!entry.inMirror || entry.ended || entry.readOnly)
            return false;
        const VariantKind kind = VariantConversion::kindOf(value);
        switch (kind) {
        case VariantKind::String:
            return entry.contentType == QLatin1String("String") && SavableText::firstUnsavable(value.toString()) < 0;
        case VariantKind::Boolean:
            return entry.contentType == QLatin1String("Boolean");
        case VariantKind::Byte:
            return entry.contentType == QLatin1String("Byte");
        case VariantKind::Integer:
            return entry.contentType == QLatin1String("Integer");
        case VariantKind::Long:
            return entry.contentType == QLatin1String("Long");
        case VariantKind::Single:
            return entry.contentType == QLatin1String("Single") && std::isfinite(value.value<float>());
        case VariantKind::Double:
            return entry.contentType == QLatin1String("Double") && std::isfinite(value.value<double>());
        default:
            return false;
        }
    }

    QString referenceOf(const ConfigMirrorNode& entry)
    {
        const auto mirror = ConfigMirror::current();
        const std::optional<QString> text = mirror ? mirror->reference(entry) : std::nullopt;
        return text ? *text : entry.name;
    }

    void sendKept();

    const QString s_refusedByStore = QStringLiteral("the store refused it; its error log says why");

    // The content the store holds when it took a kept text fitted to the entry's content type (the
    // type changed meanwhile: the store converts the text and answers False, as for any text fitted
    // to a typed entry); none when it holds something else, so that it did not make the change.
    std::optional<QVariant> fittedContent(const KeptChange& change, const ObjectHandle& entry)
    {
        if (VariantConversion::kindOf(change.value) != VariantKind::String)
            return std::nullopt;
        QVariant stored;
        try {
            stored = entry.call(QStringLiteral("GetContent"), { QString() });
        } catch (const AutomationError&) {
            return std::nullopt;
        }
        const QString text = change.value.toString();
        const VariantKind kind = VariantConversion::kindOf(stored);
        if (kind == VariantKind::Boolean)
            return stored.toBool() == (text == QLatin1String("True")) ? std::optional(stored) : std::nullopt;
        if (kind == VariantKind::String || kind == VariantKind::Empty || kind == VariantKind::Null)
            return std::nullopt;
        const Converted<QVariant> fitted = VariantConversion::fromText(text, kind);
        if (!fitted || fitted.value != stored)
            return std::nullopt;
        return stored;
    }

    // The store answered False to a kept change: says what it did.
    void reportFalse(const KeptChange& change, const ObjectHandle& entry)
    {
        const std::optional<QVariant> fitted = fittedContent(change, entry);
        if (!fitted) {
            reportNotMade(change, s_refusedByStore);
            return;
        }
        QString type;
        try {
            type = entry.call(QStringLiteral("ContentType")).toString();
        } catch (const AutomationError&) {
        }
        const Converted<QString> held = VariantConversion::toText(*fitted);
        const QString message
            = QStringLiteral("A change asked while the configuration store did not answer was made as the entry's "
                             "content type, changed meanwhile to %1, holds it: %2 (stored as %3)")
                  .arg(type, change.described(), held ? held.value : fitted->toString());
        qCInfo(lcConfigClient).noquote() << message;
        s_trap.log("SendKept", message);
        if (const KeptConfigChanges::RefusalListener listener = state().refusalListener)
            listener(message);
    }

    // Sends the kept changes as soon as the store answers again, from the event loop.
    void watchForAnswers()
    {
        AutomationBus* bus = AutomationBus::existingInstance();
        if (state().watchingAnswers || !bus)
            return;
        state().watchingAnswers = true;
        QObject::connect(bus, &AutomationBus::answersAgain, bus, [](const QString&) {
            if (!state().changes.isEmpty() && QCoreApplication::instance())
                QTimer::singleShot(0, QCoreApplication::instance(), sendKept);
        });
    }

    // Sends one kept change; false when the store does not answer and the change stays kept. A
    // call that runs out its bound counts as sent: the store has it and carries it out when it runs.
    bool sendChange(const KeptChange& next)
    {
        ObjectHandle entry;
        try {
            entry = ConfigEntryRef(next.target).handle();
        } catch (const AutomationError& failure) {
            if (storeSilent())
                return false;
            reportNotMade(next, QString::fromUtf8(failure.what()));
            return true;
        }
        if (storeSilent())
            return false;
        if (entry.isNull()) {
            reportNotMade(next, QStringLiteral("the entry has gone"));
            return true;
        }
        const quint64 sent = ++state().sentCount;
        const LateAnswer answered = [sent, entry](const std::optional<QVariant>& result) {
            const auto late = state().unanswered.find(sent);
            if (late == state().unanswered.end())
                return;
            const KeptChange change = std::move(late->second);
            state().unanswered.erase(late);
            if (!result)
                reportNotMade(change, s_refusedByStore);
            else if (!result->toBool())
                reportFalse(change, entry);
        };
        try {
            QVariantList args { next.value, QString() };
            if (!entry.invoke(QStringLiteral("SetContent"), InvokeKind::Method, args, answered).toBool())
                reportFalse(next, entry);
        } catch (const AutomationError& failure) {
            if (failure.number() == AutomationError::CallFailed) {
                qCInfo(lcConfigClient).noquote() << "a kept change is sent; the configuration store makes it when it runs:"
                                                 << next.described();
                state().unanswered.emplace(sent, next);
            } else
                reportNotMade(next, QString::fromUtf8(failure.what()));
        }
        return true;
    }

    // Sends the kept changes in their order while the store answers. Changes kept meanwhile (by
    // calls this process serves while it waits) go after them.
    void sendKept()
    {
        State& kept = state();
        if (kept.sending)
            return;
        kept.sending = true;
        const auto done = qScopeGuard([&kept] { kept.sending = false; });
        while (!kept.changes.isEmpty() && !storeSilent()) {
            kept.inFlight = kept.changes.takeFirst();
            const bool sent = sendChange(*kept.inFlight);
            if (!sent)
                kept.changes.prepend(std::move(*kept.inFlight));
            kept.inFlight.reset();
            if (!sent)
                return;
        }
    }

} // namespace

bool KeptConfigChanges::keep(const QVariant& value, const std::function<std::shared_ptr<ConfigMirrorNode>()>& target)
{
    State& kept = state();
    if (!storeSilent()) {
        if (!anyKept())
            return false;
        // The store answers again: what was kept goes first.
        sendKept();
        if (!anyKept())
            return false;
    }
    const std::shared_ptr<ConfigMirrorNode> entry = target();
    if (!entry || !takesAsAsked(*entry, value) || kept.changes.size() >= limit)
        throw notCarriedOut();
    KeptChange change { entry, value, referenceOf(*entry) };
    qCInfo(lcConfigClient).noquote() << "the configuration store does not answer; kept until it does:"
                                     << change.described();
    kept.changes.append(std::move(change));
    watchForAnswers();
    return true;
}

KeptConfigChanges::Hurried::Hurried()
{
    ++state().hurried;
}

KeptConfigChanges::Hurried::~Hurried()
{
    --state().hurried;
}

std::optional<bool> KeptConfigChanges::sendHurried(const QVariant& value, const ObjectHandle& handle,
    const QString& reference, const std::function<std::shared_ptr<ConfigMirrorNode>()>& target)
{
    State& kept = state();
    if (kept.hurried == 0 || !handle.remote())
        return std::nullopt;
    const std::shared_ptr<ConfigMirrorNode> entry = target();
    if (!entry || !takesAsAsked(*entry, value))
        return std::nullopt;
    const KeptChange change { entry, value, referenceOf(*entry) };
    const quint64 sent = ++kept.sentCount;
    const ObjectHandle answering = handle;
    const LateAnswer answered = [sent, answering](const std::optional<QVariant>& result) {
        const auto late = state().unanswered.find(sent);
        if (late == state().unanswered.end())
            return;
        const KeptChange made = std::move(late->second);
        state().unanswered.erase(late);
        if (!result)
            reportNotMade(made, s_refusedByStore);
        else if (!result->toBool())
            reportNotMade(made, s_refusedByStore);
    };
    QVariantList args { value, reference };
    try {
        return AutomationBus::instance()
            .callRemote(*handle.remote(), QStringLiteral("SetContent"), InvokeKind::Method, args, hurriedMs, false,
                nullptr, answered)
            .toBool();
    } catch (const AutomationError& failure) {
        if (failure.number() != AutomationError::CallFailed)
            throw;
    }
    qCInfo(lcConfigClient).noquote() << "a change is sent; the configuration store makes it when it runs:"
                                     << change.described();
    kept.unanswered.emplace(sent, change);
    // The changes after it wait for the store no more: they are kept until it answers.
    AutomationBus::instance().giveUpOn(storeOwner());
    watchForAnswers();
    return true;
}

void KeptConfigChanges::sendFirst()
{
    if (!anyKept())
        return;
    sendKept();
    if (anyKept())
        throw notCarriedOut();
}

std::optional<QVariant> KeptConfigChanges::keptContent(quint64 entryId)
{
    const QList<KeptChange>& changes = state().changes;
    for (auto it = changes.crbegin(); it != changes.crend(); ++it) {
        if (it->target->id == entryId)
            return it->value;
    }
    if (state().inFlight && state().inFlight->target->id == entryId)
        return state().inFlight->value;
    const std::map<quint64, KeptChange>& unanswered = state().unanswered;
    for (auto it = unanswered.crbegin(); it != unanswered.crend(); ++it) {
        if (it->second.target->id == entryId)
            return it->second.value;
    }
    return std::nullopt;
}

void KeptConfigChanges::setRefusalListener(RefusalListener listener)
{
    state().refusalListener = std::move(listener);
}

qsizetype KeptConfigChanges::count()
{
    return state().changes.size();
}

void KeptConfigChanges::sendBeforeDetach()
{
    State& kept = state();
    kept.unanswered.clear(); // the mirror that read them goes
    if (kept.changes.isEmpty())
        return;
    AutomationBus* bus = AutomationBus::existingInstance();
    if (storeSilent() && bus && QCoreApplication::instance()) {
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(bus, &AutomationBus::answersAgain, &loop, [&loop] {
            if (!storeSilent())
                loop.quit();
        });
        bound.start(CallBound::callMs());
        if (storeSilent())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    sendKept();
    for (const KeptChange& change : std::as_const(kept.changes)) {
        qCWarning(lcConfigClient).noquote()
            << "the configuration store did not answer; this change was not made:" << change.described();
        s_trap.log("SendBeforeDetach",
            QStringLiteral("The configuration store did not answer; this change was not made: ") + change.described());
    }
    kept.changes.clear();
}

} // namespace qv
