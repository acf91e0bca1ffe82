// The second process of the collection's bus test: walks the Books of a Shelf served by the test
// process and prints what it finds, one line per step.
#include "platform/automation/AutomationError.h"
#include "platform/automation/ObjectHandle.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace qv;

// Creates the shelf through its handle, takes its books and prints the results to stdout as plain
// lines, which lets the whole run be compared as one list. A lookup that is meant to fail is
// caught inside its loop and printed as a result with its error number. An AutomationError from
// any other step ends the run with its number and description on stderr and exit code 1.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    try {
        const ObjectHandle shelf = ObjectHandle::create(QStringLiteral("QVCollectionTest"), QStringLiteral("Shelf"));
        const ObjectHandle books = toHandle(shelf.call(QStringLiteral("Books")));
        const auto name = [](const QVariant& value) { return toHandle(value).get(QStringLiteral("Name")).toString(); };
        out << books.typeName() << ' ' << books.get(QStringLiteral("Count")).toInt() << '\n';
        out << "1 " << name(books.call(QStringLiteral("Item"), { 1 })) << '\n';
        out << "3 " << name(books.call(QStringLiteral("Item"), { 3 })) << '\n';
        out << "'1' " << name(books.call(QStringLiteral("Item"), { QStringLiteral("1") })) << '\n';
        out << "'agents' " << name(books.call(QStringLiteral("Item"), { QStringLiteral("agents") })) << '\n';
        // An empty member name asks for the default member, which takes the 2 as a position and
        // gives Agents.
        out << "default 2 " << name(books.call(QString(), { 2 })) << '\n';
        out << "items";
        for (const QVariant& value : books.call(QStringLiteral("Items")).toList())
            out << ' ' << name(value);
        out << '\n';
        // Both lookups fail: 4 is past the three elements, and Found is an element's name but was
        // added without a key.
        for (const QVariant& missing : { QVariant(4), QVariant(QStringLiteral("Found")) }) {
            try {
                books.call(QStringLiteral("Item"), { missing });
                out << "found " << missing.toString() << '\n';
            } catch (const AutomationError& error) {
                // A text is quoted in the output to tell a key from a position.
                const bool text = missing.metaType().id() == QMetaType::QString;
                out << (text ? "'" + missing.toString() + "'" : missing.toString()) << " failed " << error.number()
                    << '\n';
            }
        }
    } catch (const AutomationError& error) {
        QTextStream(stderr) << error.number() << ' ' << error.description() << '\n';
        return 1;
    }
    return 0;
}
