// QVConfigViewer: browses and edits the shared configuration tree. It starts the configuration
// store and the error log through D-Bus activation when they are not running.
#include "configviewer/ConfigViewerForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QVConfigViewer"));
    qv::ConfigViewerForm form;
    if (!form.load())
        return 1;
    form.show();
    return app.exec();
}
