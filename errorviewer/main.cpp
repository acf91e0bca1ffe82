// QVErrorViewer: shows the shared error log's entries as they arrive. It starts the error log and
// the configuration store through D-Bus activation when they are not running.
#include "errorviewer/ErrorViewerForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVErrorViewer"));
    qv::ErrorViewerForm form;
    if (!form.load())
        return 1;
    form.show();
    return app.exec();
}
