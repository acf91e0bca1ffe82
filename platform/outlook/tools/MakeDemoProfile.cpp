// Fills a profile with demo items of every kind: qv-make-demo-profile [profile folder] [items per kind]
// Without a folder it uses the profile folder setting (QV_PROFILE_DIR or the per-user default).
#include "platform/outlook/Application.h"
#include "platform/outlook/Error.h"
#include "platform/outlook/Profile.h"
#include "platform/outlook/ProfileBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

// Parses the command line, has a ProfileBuilder fill the profile, then prints the count for each
// kind, their total and the folder. A folder argument is handed on through the environment, so it
// has to be set before the Application is created. Exit code 0 means success or help, 1 an Error
// thrown while building or counting, 2 a bad item count.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!args.isEmpty() && (args.first() == QLatin1String("-h") || args.first() == QLatin1String("--help"))) {
        out << "usage: qv-make-demo-profile [profile folder] [items per kind]\n";
        return 0;
    }
    if (!args.isEmpty())
        qputenv("QV_PROFILE_DIR", QDir(args.at(0)).absolutePath().toLocal8Bit());
    int perKind = 3;
    if (args.size() > 1) {
        bool ok = false;
        perKind = args.at(1).toInt(&ok);
        // toInt clears ok for text such as "abc", while "0" and "-2" parse and are stopped by the
        // range test.
        if (!ok || perKind < 1) {
            err << "items per kind must be a positive number\n";
            return 2;
        }
    }
    try {
        auto application = qv::outlook::Application::create();
        qv::outlook::ProfileBuilder builder(application);
        builder.setItemsPerKind(perKind);
        const auto counts = builder.build();
        int total = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            out << it.key() << ": " << it.value() << "\n";
            total += it.value();
        }
        out << total << " items in " << qv::outlook::Profile::folder() << "\n";
        application->quit();
    } catch (const qv::outlook::Error& error) {
        err << error.description() << "\n";
        return 1;
    }
    return 0;
}
