// QVErrorViewer: shows the shared error log's entries as they arrive. It starts the error log and
// the configuration store through D-Bus activation when they are not running.
#include "errorviewer/ErrorViewerForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVErrorViewer"));
    // The program ends when its window has closed, also when a close taken while entries were
    // handled hid the window first and closed it once the handling returned.
    QApplication::setQuitOnLastWindowClosed(false);
    qv::ErrorViewerForm form;
    QObject::connect(&form, &qv::ErrorViewerForm::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!form.load())
        return 1;
    form.show();
    return app.exec();
}
