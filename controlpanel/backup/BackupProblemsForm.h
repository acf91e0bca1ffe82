#pragma once

#include "interfaces/FormLayoutMetrics.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace qv {

class TwipsLayout;

// The backup problems dialog (frmBackupNow): a heading, a list of message lines and OK. Its texts
// and width are those of "Componants.StowletControl.Strings.frmBackupNow", read without creating;
// a width missing or too small for its button becomes the width that fits the button, and one too
// small for the longest line the width that shows it whole, up to two thirds of the screen; a longer
// line wraps, and the list is as high as its lines need, up to half the screen. The backup
// manager shows it after a run in which copies failed or files were refused, one line per file:
// modally while its own window is open, and without waiting once it has closed (nobody may be there).
class BackupProblemsForm : public QDialog
{
    Q_OBJECT
public:
    static inline const QString module = QStringLiteral("frmBackupNow");

    explicit BackupProblemsForm(QWidget* parent = nullptr);

    // Loads the window, lists the lines in their order and shows it modally.
    void showProblems(const QStringList& lines);
    // Loads the window with these lines and shows it without waiting for it; a window already shown
    // takes the new lines in place of its own.
    void showProblemsWithoutWaiting(const QStringList& lines);

private:
    void formLoad(const QStringList& lines);
    void layoutForm();
    // The list's width in twips that shows every line whole; 0 for no lines.
    int widthToShowLines(const TwipsLayout& layout) const;
    // The list's height in twips that shows every line wrapped at the list's width, up to half the
    // screen.
    int heightToShowLines(const TwipsLayout& layout) const;

    FormLayoutMetrics m_metrics;
    QPointer<QLabel> m_problems;
    QPointer<QListWidget> m_messages;
    QPointer<QPushButton> m_ok;
};

} // namespace qv
