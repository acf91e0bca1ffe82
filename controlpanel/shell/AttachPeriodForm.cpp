/*
 * Offers the store files that no period holds and has the engine attach the selected one.
 * showForm() loads metrics, layout and list only while the loaded flag is down, and done() lowers
 * it again, so each new opening reads the folder afresh. Loading steps run in the error trap; OK
 * goes through the busy handling instead, which can leave the form open.
 */
#include "controlpanel/shell/AttachPeriodForm.h"

#include "controlpanel/shell/BusyTold.h"

#include "controlpanel/shell/DialogSection.h"
#include "controlpanel/shell/PanelContext.h"
#include "controlpanel/shell/PopupWindow.h"
#include "interfaces/HistoryRef.h"
#include "interfaces/PeriodRef.h"
#include "interfaces/ErrorTrap.h"
#include "platform/automation/AutomationError.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/TwipsLayout.h"

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QSet>

namespace qv {

namespace {

    const ErrorTrap s_trap(PopupWindow::component, AttachPeriodForm::module);

    constexpr int s_designWidth = 4800;
    constexpr int s_designHeight = 1800;

    // A store file's path as periods and files are compared: cleaned of doubled and trailing
    // separators, letter case ignored.
    QString comparablePath(const QString& path)
    {
        // Both sides of the comparison must pass through here: "C:/Store//Mail.pst" and
        // "c:/store/mail.PST" both become "C:/STORE/MAIL.PST".
        return QDir::cleanPath(path).toUpper();
    }

    bool isStoreFileName(const QString& name)
    {
        // Only the last part counts: "Mail.2004.pst" passes, "Mail.pst.bak" does not. A name
        // without a dot is its own last part.
        return name.section(QLatin1Char('.'), -1).toUpper() == QLatin1String("PST");
    }

} // namespace

// The context is kept by reference and must outlive the form.
AttachPeriodForm::AttachPeriodForm(PanelContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
{
    setObjectName(module);
    setModal(false);
    buildDesign();
}

void AttachPeriodForm::buildDesign()
{
    setWindowTitle(QStringLiteral("Form1"));
    m_periods = new QListWidget(this);
    m_periods->setObjectName(QStringLiteral("lstPeriods"));
    m_periods->setSortingEnabled(false);
    m_periods->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(m_ok, &QPushButton::clicked, this, &AttachPeriodForm::onOk);
    connect(m_cancel, &QPushButton::clicked, this, [this] { s_trap.run("cmdCancel_Click", [this] { reject(); }); });

    const TwipsLayout layout(this);
    layout.resizeClient(this, s_designWidth, s_designHeight);
    layout.place(m_periods, 120, 120, 4560, 1080);
    layout.place(m_ok, 2130, 1305, 1215, 375);
    layout.place(m_cancel, 3465, 1305, 1215, 375);
}

void AttachPeriodForm::showForm()
{
    // A form that is already open keeps its list and selection and is only brought to the front.
    if (!m_loaded)
        formLoad();
    show();
    raise();
}

void AttachPeriodForm::formLoad()
{
    // Set before anything can fail, so a form whose loading failed still counts as loaded until it
    // is closed.
    m_loaded = true;
    m_periods->clear();
    // A metric that cannot be read leaves the design and an empty list.
    if (!s_trap.run("Form_Load", [this] { m_metrics = DialogSection::readMetrics(s_trap); }))
        return;
    // The result is not looked at: the list is filled even when the layout could not be finished.
    layoutForm();
    loadForm();
}

bool AttachPeriodForm::layoutForm()
{
    return s_trap.run("LayoutForm", [this] {
        const FormLayoutMetrics& m = m_metrics;
        const TwipsLayout layout(this, DialogSection::frame(m));
        const DialogSection section(module);
        const int windowWidth = section.applyCaptionAndWidth(this, layout);

        // Window 4920, border 120 and side frame 60 give 4920 - 2 * 180 = 4560.
        const int listWidth = windowWidth - 2 * (m.border + m.formBLRBorder);
        const int listHeight = 2 * (m.border + m.rowHeight);
        layout.place(m_periods, m.border, m.border, listWidth, listHeight);
        const int top = m.border + listHeight + m.border;
        m_cancel->setText(section.text(QStringLiteral("cmdCancel")));
        // The buttons are placed from the list's right edge leftwards: 120 + 4560 - 1215 = 3465
        // for Cancel, then 3465 - (1215 + 120) = 2130 for OK.
        const int cancelLeft = m.border + listWidth - m.buttonWidth;
        layout.place(m_cancel, cancelLeft, top, m.buttonWidth, m.rowHeight);
        m_ok->setText(section.text(QStringLiteral("cmdOK")));
        layout.place(m_ok, cancelLeft - (m.buttonWidth + m.border), top, m.buttonWidth, m.rowHeight);
        layout.resizeOuter(this, windowWidth, top + m.rowHeight + m.border + m.formBLRBorder + m.formTopBorder);
    });
}

bool AttachPeriodForm::loadForm()
{
    return s_trap.run("LoadForm", [this] {
        m_periods->clear();
        const HistoryRef history = m_context.engine().History();
        const QDir folder(history.StorePath());
        // Raised as an error so that an unreachable folder is not mistaken for one with nothing to
        // attach.
        if (!folder.exists() || !folder.isReadable())
            throw AutomationError::pathFileAccess(history.StorePath());
        QSet<QString> held;
        for (const PeriodRef& period : history.Periods().Items())
            held.insert(comparablePath(period.FullFileName()));
        // Hidden files are listed too. The order is the folder's own, as neither this call nor the
        // list widget sorts.
        const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        for (const QFileInfo& file : files) {
            if (isStoreFileName(file.fileName()) && !held.contains(comparablePath(file.filePath())))
                m_periods->addItem(file.fileName());
        }
        // Nothing is chosen beforehand, so OK attaches a file only after a deliberate selection.
        m_periods->setCurrentRow(-1);
    });
}

void AttachPeriodForm::onOk()
{
    // A store file held by another program is told as busy, the form left open to try again.
    BusyTold::run(s_trap, "cmdOK_Click", BusyTold::captionOf(*m_ok), this, [this] {
        // The current item can remain after its selection is taken away, so both are checked.
        const QListWidgetItem* selected = m_periods->currentItem();
        const QString name = selected && selected->isSelected() ? selected->text() : QString();
        if (!name.isEmpty() && !m_context.engine().History().AttachPeriod(name))
            MessageBox::show(DialogSection(module).text(QStringLiteral("MsgFail")), MessageBox::Buttons::Ok);
        // Reached with no selection, after an attachment, and after a refusal has been told; only
        // an exception skips it and keeps the form open.
        accept();
    });
}

void AttachPeriodForm::done(int result)
{
    // The caller keeps this instance, so lowering the flag is what makes the next showForm() load
    // again.
    m_loaded = false;
    QDialog::done(result);
}

} // namespace qv
