/*
 * Decides whether a typed folder may be used, going from the cheapest answer to the question: it
 * exists, it can be made, it was agreed to before, or the person agrees now. Only the last step
 * shows a message.
 */
#include "controlpanel/shell/MissingFolderQuestion.h"

#include "archiveutils/FolderPathCheck.h"
#include "interfaces/ConfigClient.h"
#include "platform/desktop/AppFolders.h"
#include "platform/desktop/MessageBox.h"

#include <QDir>
#include <QFileInfo>

namespace qv {

namespace {

    // The path lies in the user's documents folder, which is missing together with its parent.
    bool inDocumentsNotMounted(const QString& path)
    {
        const QString documents = AppFolders::documentsFolder();
        if (documents.isEmpty())
            return false;
        const QString folder = QDir::cleanPath(documents);
        const QString within = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        // The added slash keeps a sibling out: with documents at /media/docs, /media/docs2/a does
        // not match but /media/docs/a does.
        return within.startsWith(folder + QLatin1Char('/')) && !QFileInfo(folder).isDir()
            && !QFileInfo(QFileInfo(folder).absolutePath()).isDir();
    }

} // namespace

bool MissingFolderQuestion::madeOrAgreed(FolderRefusal::Folder folder, const QString& typed, QWidget* parent)
{
    // The order matters: existsOrMade may create folders, so the documents check must come before
    // it.
    if (QFileInfo(typed).isDir() || (!inDocumentsNotMounted(typed) && FolderPathCheck::existsOrMade(typed)))
        return true;
    const bool store = folder == FolderRefusal::Folder::Store;
    // Agreement is kept apart for each role, so a text accepted for the store is still asked about
    // for the backup.
    QSet<QString>& agreed = m_agreed.at(store ? 0 : 1);
    if (agreed.contains(typed))
        return true;
    const QString question = ConfigClient::requiredRoot()
                                 .GetContent(QStringLiteral("Componants.StowletControl.Strings.ControlPanel.")
                                     + (store ? QStringLiteral("MsgNoStorePath") : QStringLiteral("MsgBackupPathInvalid")))
                                 .toString();
    if (MessageBox::show(question, MessageBox::Buttons::YesNo, {}, MessageBox::Icon::None, MessageBox::Button::Yes,
            parent)
        != MessageBox::Button::Yes)
        return false;
    // Only a Yes is remembered; after any other answer the same text is asked about again.
    agreed.insert(typed);
    return true;
}

} // namespace qv
