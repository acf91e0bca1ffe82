/*
 * Serves folders and settings found earlier in the operation, after checking that they still hold.
 * Every look-up first compares the configuration's signature and empties both tables if it moved.
 * A folder must then also pass the test of its store and name.
 */
#include "engine/core/RunMemo.h"

#include "interfaces/ConfigChanges.h"
#include "interfaces/ConfigMirror.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Store.h"

namespace qv {

std::shared_ptr<outlook::Folder> RunMemo::folder(const QString& key)
{
    dropWhenChanged();
    if (key.isEmpty())
        return nullptr;
    const auto kept = m_folders.find(key);
    if (kept == m_folders.end())
        return nullptr;
    const std::shared_ptr<outlook::Store> file = kept->folder->store();
    const quint64 batch = file->batchSerial();
    // Batch number 0 never counts as seen, so the name is then read again unless this look-ahead
    // step has already checked it.
    const bool seenInThisBatch = batch != 0 && batch == kept->seenInBatch;
    const bool seenInThisStep = m_lookAhead && kept->seenInStep == m_step;
    bool holds = file->isOpen();
    try {
        // The name is read last, and only from an open store that neither the batch nor the step
        // vouches for.
        holds = holds && (seenInThisBatch || seenInThisStep || kept->folder->name() == kept->name);
    } catch (...) {
        m_folders.erase(kept);
        throw;
    }
    if (!holds) {
        m_folders.erase(kept);
        return nullptr;
    }
    kept->seenInBatch = batch;
    kept->seenInStep = m_lookAhead ? m_step : 0;
    return kept->folder;
}

void RunMemo::keep(const QString& key, const std::shared_ptr<outlook::Folder>& folder)
{
    dropWhenChanged();
    if (!key.isEmpty())
        m_folders.insert(key, { folder, folder->name(), folder->store()->batchSerial(), m_lookAhead ? m_step : 0 });
}

const std::any* RunMemo::keptSetting(const QString& key)
{
    dropWhenChanged();
    const auto kept = m_settings.constFind(key);
    // The pointer leads into the table, so it must be used before the settings are changed again.
    return kept == m_settings.cend() ? nullptr : &*kept;
}

void RunMemo::dropWhenChanged()
{
    // A mirror that cannot serve counts as a change at every look.
    Signature now { configChangesMade(), 0 };
    bool known = true;
    if (const std::shared_ptr<ConfigMirror> mirror = ConfigMirror::current()) {
        known = mirror->refresh();
        now.configNumber = mirror->number();
    }
    // The first look has no signature to compare with, so it also counts as a change.
    if (!known || m_signature != now) {
        m_folders.clear();
        m_settings.clear();
    }
    m_signature = now;
}

} // namespace qv
