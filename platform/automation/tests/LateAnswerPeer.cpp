// The second process of the late answer's bus test: calls a member of the test process's desk that
// answers only after this call has run out its bound (QV_CALL_BOUND_MS, set short by the test), lets
// go of the desk and stays on the bus, so that the test sees what becomes of the object the late
// answer hands out.
#include "platform/automation/AutomationError.h"
#include "platform/automation/ObjectHandle.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace qv;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    try {
        const ObjectHandle desk = ObjectHandle::create(QStringLiteral("QVLateAnswerTest"), QStringLiteral("Desk"));
        try {
            desk.call(QStringLiteral("HandOut"));
            out << "answered in time" << Qt::endl;
        } catch (const AutomationError& error) {
            out << "outwaited " << error.number() << Qt::endl;
        }
    } catch (const AutomationError& error) {
        QTextStream(stderr) << error.number() << ' ' << error.description() << Qt::endl;
        return 1;
    }
    // Runs until the test ends it.
    return app.exec();
}
