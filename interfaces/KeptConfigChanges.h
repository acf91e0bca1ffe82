#pragma once

#include "interfaces/ConfigMirrorNode.h"
#include "platform/automation/ObjectHandle.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// The content changes this process asked of the configuration store while it did not answer (a
// call to it went past its bound), kept in their order and sent as soon as it answers again, so
// that a change asked of a stopped store is carried out later, in order, or fails for its asker.
//
// What is kept: a SetContent of a plain value (text, Boolean, a whole number, a finite Single or
// Double) on an entry this process's mirror holds, whose content type the value keeps, so that the
// store will take it exactly as asked and the asker can be told it is done. Reads through the
// mirror see the kept value meanwhile, until the store has answered it (also a change whose send
// ran out its bound, the store having stopped again before it had it). Every other change (creating or removing
// entries, a type change, a value that would change the type, ...) fails for its asker with CallFailed while the store
// does not answer or changes are still kept, so that nothing overtakes them; so does a change past the limit of kept
// changes.
//
// A text no configuration file can hold is refused before it comes here (ConfigEntryRef), as the
// store would refuse it. A kept change the store does not make once it answers (it refuses it, or
// the entry has gone) was told done: it is written to the error log and told to the program's
// refusal listener, which shows it to the person.
//
// A program that lets go of the store with changes kept (ConfigClient::detach) waits for it to
// answer, for one call bound, sends what it can, and writes each change left unsent to its
// developer log (category qv.interfaces.config) and the error log.
class KeptConfigChanges
{
public:
    // The changes kept at most; past that a change fails for its asker.
    static constexpr qsizetype limit = 1000;

    // Told, from the call that sent it or from the event loop, of each kept change the store did
    // not make; the message names the entry and the value. One listener (the program's window);
    // an empty one for none.
    using RefusalListener = std::function<void(const QString& message)>;
    static void setRefusalListener(RefusalListener listener);

    // Keeps the change when the store does not answer now (or changes are kept already) and the
    // change can be kept: true, the change counts as done. False when the change is to be made by
    // a call as usual. Throws CallFailed when it cannot be kept and must not overtake kept ones.
    // target finds the entry in the mirror (null when it is not there); it is asked only then.
    static bool keep(const QVariant& value, const std::function<std::shared_ptr<ConfigMirrorNode>()>& target);
    // Before a change that is not kept: sends the kept ones; CallFailed when some remain unsent.
    static void sendFirst();
    // The content last kept for an entry that the store has not answered yet, if any (reads
    // through the mirror show it).
    static std::optional<QVariant> keptContent(quint64 entryId);
    static qsizetype count();
    // While one lives, a plain change that the store does not answer within hurriedMs counts as
    // sent, as a kept one whose call ran out its bound: the store has it and makes it when it runs,
    // reads see it as made meanwhile, and should the store not make it, that is told as for a kept
    // change. The store then counts as not answering, so that the changes after it are kept
    // without a wait. For what a stop of the program writes: a stop waits on no other program.
    class Hurried
    {
    public:
        Hurried();
        ~Hurried();
        Hurried(const Hurried&) = delete;
        Hurried& operator=(const Hurried&) = delete;
    };
    static constexpr int hurriedMs = 1000;
    // Within a Hurried scope, sends the plain change to the entry's handle with the reference,
    // waiting at most hurriedMs: whether it counts as done. None when it is to be made by a call
    // as usual (no scope, or a change that cannot be kept).
    static std::optional<bool> sendHurried(const QVariant& value, const ObjectHandle& handle, const QString& reference,
        const std::function<std::shared_ptr<ConfigMirrorNode>()>& target);
    // At the end of the attachment: waits at most one call bound for the store, sends what it can,
    // and writes the rest to the developer log; nothing stays kept.
    static void sendBeforeDetach();
};

} // namespace qv
