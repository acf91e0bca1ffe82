// A second process for the two-process tests: works on the profile named by QV_PROFILE_DIR.
//   OutlookPeer list                      prints the top-level folder names
//   OutlookPeer add-mails <store> <count> attaches the store and adds that many mails to its root
//   OutlookPeer in-use <file>             prints 1 when some session holds the file open
//   OutlookPeer file-and-die <store> <count> <batch>
//                                         adds that many mails to the inbox, copies each into the
//                                         store's root in a write batch that commits every <batch>
//                                         items, prints how many were committed and kills itself
//                                         with the last batch still pending
#include "platform/outlook/Application.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Folder.h"
#include "platform/outlook/Folders.h"
#include "platform/outlook/Item.h"
#include "platform/outlook/Items.h"
#include "platform/outlook/NameSpace.h"
#include "platform/outlook/Store.h"
#include "platform/outlook/WriteBatch.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

using namespace qv::outlook;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    try {
        if (args.value(0) == QLatin1String("in-use")) {
            out << (NameSpace::isStoreInUse(args.value(1)) ? "1" : "0") << "\n";
            return 0;
        }
        auto application = Application::create();
        auto session = application->getNamespace(QStringLiteral("MAPI"));
        if (args.value(0) == QLatin1String("list")) {
            const auto roots = session->folders();
            for (int i = 1; i <= roots->count(); ++i)
                out << roots->item(i)->name() << "\n";
        } else if (args.value(0) == QLatin1String("add-mails")) {
            session->addStore(args.value(1));
            const auto roots = session->folders();
            std::shared_ptr<Folder> root;
            for (int i = 1; i <= roots->count(); ++i) {
                if (roots->item(i)->store()->path() == args.value(1))
                    root = roots->item(i);
            }
            if (!root)
                return 3;
            const int count = args.value(2).toInt();
            for (int i = 0; i < count; ++i) {
                auto item = root->items()->add();
                item->setSubject(QStringLiteral("peer %1").arg(i));
                item->save();
            }
        } else if (args.value(0) == QLatin1String("file-and-die")) {
            session->addStore(args.value(1));
            const auto roots = session->folders();
            const auto archive = roots->item(roots->count());
            const auto inbox = session->getDefaultFolder(NameSpace::FolderInbox);
            const int count = args.value(2).toInt();
            const int batchSize = args.value(3).toInt();
            for (int i = 0; i < count; ++i) {
                auto item = inbox->items()->add();
                item->setSubject(QStringLiteral("filed %1").arg(i));
                item->save();
            }
            WriteBatch batch;
            int filed = 0;
            const auto mails = inbox->items();
            for (const std::shared_ptr<Item>& item : *mails) {
                {
                    WriteBatch::Writing writing(batch);
                    item->unsavedCopy()->move(archive);
                }
                if (++filed % batchSize == 0)
                    batch.commit();
            }
            out << (filed / batchSize) * batchSize << "\n";
            out.flush();
            std::raise(SIGKILL);
        } else {
            return 2;
        }
        application->quit();
    } catch (const Error& error) {
        QTextStream(stderr) << error.description() << "\n";
        return 1;
    }
    return 0;
}
