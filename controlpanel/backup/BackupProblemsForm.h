#pragma once

#include "interfaces/FormLayoutMetrics.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace qv {

// The backup problems dialog (frmBackupNow): a heading, a list of message lines and OK. Its texts
// and width are those of "Componants.StowletControl.Strings.frmBackupNow", read without creating;
// a width missing or too small for its button becomes the width that fits the button. The backup
// manager shows it after a run in which copies failed or files were refused, one line per file.
class BackupProblemsForm : public QDialog
{
    Q_OBJECT
public:
    static inline const QString module = QStringLiteral("frmBackupNow");

    explicit BackupProblemsForm(QWidget* parent = nullptr);

    // Loads the window, lists the lines in their order and shows it modally.
    void showProblems(const QStringList& lines);

private:
    void formLoad();
    void layoutForm();

    FormLayoutMetrics m_metrics;
    QPointer<QLabel> m_problems;
    QPointer<QListWidget> m_messages;
    QPointer<QPushButton> m_ok;
};

} // namespace qv
