#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace qv {

class PanelContext;

// The quick-setup face of the main window (picQuickSetup), shown while the engine is not
// configured. Its buttons reach the main window's state machine: OK (once the panel accepts its
// folders), Configure More and Cancel. So far it holds only those buttons; its choices, their
// layout and what saving writes to the engine are filled in on these routines.
class QuickSetupPanel : public QWidget
{
    Q_OBJECT
public:
    static inline const QString module = QStringLiteral("frmPopup");

    QuickSetupPanel(PanelContext& context, QWidget* window);
    ~QuickSetupPanel() override;

    // Load: the controls back at their starting values.
    virtual void load();
    // Layout: captions and places the controls inside the panel; false when it failed.
    virtual bool layout();
    // SaveQuickSetup: writes the choices to the engine; true when every step ran.
    virtual bool saveQuickSetup();
    // LeaveQuickSetup: whether the chosen folders may be used; false keeps the panel.
    virtual bool leaveQuickSetup();

Q_SIGNALS:
    // cmdOK once leaveQuickSetup() agreed, cmdConfigMore, cmdCancel after its message.
    void okChosen();
    void configureMoreChosen();
    void cancelChosen();

protected:
    PanelContext& context() const { return m_context; }

private:
    void onOk();
    void onCancel();

    PanelContext& m_context;
    QPointer<QPushButton> m_okButton;
    QPointer<QPushButton> m_configMoreButton;
    QPointer<QPushButton> m_cancelButton;
};

} // namespace qv
