/*
 * Hands a typed folder to the engine, or judges it beforehand, and words the message when it is
 * refused. Both set and refused end in a FolderRefusal that tests false when there is nothing to
 * refuse; otherwise tell builds the text through refusalText and shows it. The wording comes from
 * the configuration, with built-in English behind it.
 */
#include "controlpanel/shell/FolderChoice.h"

#include "interfaces/ConfigClient.h"
#include "interfaces/HistoryRef.h"
#include "platform/desktop/MessageBox.h"

namespace qv {

namespace {

    // The panel's text of that name, or the text given when the configuration has none.
    QString panelText(const char* name, const char* fallback)
    {
        const QString key = QStringLiteral("Componants.StowletControl.Strings.ControlPanel.") + QLatin1String(name);
        const ConfigEntryRef entry = ConfigClient::requiredRoot().Entry(key);
        // A missing entry and an empty one end alike: both leave the text empty, and the fallback
        // is taken.
        const QString text = entry ? entry.GetContent().toString() : QString();
        return text.isEmpty() ? QString::fromUtf8(fallback) : text;
    }

} // namespace

bool FolderChoice::set(const HistoryRef& history, FolderRefusal::Folder folder, const QString& typed, QWidget* parent)
{
    try {
        if (folder == FolderRefusal::Folder::Store)
            history.SetStorePath(typed);
        else
            history.SetBackupPath(typed);
        return true;
    } catch (const AutomationError& failure) {
        const FolderRefusal refusal = FolderRefusal::of(failure);
        // Only a refusal of the very folder being set is told here. A refusal that names the other
        // folder goes on to the caller like any other failure.
        if (!refusal || refusal.folder() != folder)
            throw;
        // The folder is read back after the failed set, so the message names what the history
        // holds now. A failure of this read leaves set as an exception, with nothing told.
        tell(refusal, typed, inEffect(history, folder), parent);
        return false;
    }
}

bool FolderChoice::refused(FolderRefusal::Folder folder, const QString& typed, const QString& otherFolder,
    const QString& inEffect, QWidget* parent)
{
    const FolderRefusal refusal = FolderRefusal::of(folder, typed, otherFolder);
    // Nothing is shown for an acceptable folder, so the caller can go straight on.
    if (!refusal)
        return false;
    tell(refusal, typed, inEffect, parent);
    return true;
}

QString FolderChoice::inEffect(const HistoryRef& history, FolderRefusal::Folder folder)
{
    return folder == FolderRefusal::Folder::Store ? history.StorePath() : history.BackupPath();
}

QString FolderChoice::refusalText(const FolderRefusal& refusal, const QString& typed, const QString& inEffect)
{
    const bool store = refusal.folder() == FolderRefusal::Folder::Store;
    QString refused = store
        ? panelText("MsgStorePathRefused", "The store folder \"$Folder\" cannot be used: $Reason")
        : panelText("MsgBackupPathRefused", "The backup folder \"$Folder\" cannot be used: $Reason");
    // Configured texts must keep the "$Folder" and "$Reason" marks, or the message loses the
    // folder or the reason.
    refused.replace(QStringLiteral("$Folder"), typed).replace(QStringLiteral("$Reason"), refusal.reason());
    // A reason that ends on a dot (".." say) takes no second one.
    if (!refused.endsWith(QLatin1Char('.')))
        refused += QLatin1Char('.');
    QString kept;
    // A folder of blanks only counts as none, so the message does not quote an empty name.
    if (store && inEffect.trimmed().isEmpty())
        kept = panelText("MsgNoStorePathInUse", "No store folder is set yet.");
    else if (store)
        kept = panelText("MsgStorePathInUse", "The store folder in use is \"$Folder\".");
    else if (inEffect.trimmed().isEmpty())
        kept
            = panelText("MsgNoBackupPathInUse", "No backup folder is in use, so the archive stores are not backed up.");
    else
        kept = panelText("MsgBackupPathInUse", "The backup folder in use is \"$Folder\".");
    // The two texts for no folder have no "$Folder" in their built-in wording, so this leaves them
    // as they are.
    kept.replace(QStringLiteral("$Folder"), inEffect);
    return refused + QStringLiteral("\n\n") + kept;
}

void FolderChoice::tell(
    const FolderRefusal& refusal, const QString& typed, const QString& inEffect, QWidget* parent, const QString& lead)
{
    const QString text = refusalText(refusal, typed, inEffect);
    MessageBox::show(lead.isEmpty() ? text : lead + QStringLiteral("\n\n") + text, MessageBox::Buttons::Ok, {},
        MessageBox::Icon::None, {}, parent);
}

} // namespace qv
