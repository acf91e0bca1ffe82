#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace qv {

// One running copy of a program per desktop session: the first copy takes a well-known name on
// the session bus; a copy started later finds it taken, asks the first to come forward and is to
// end. Without a session bus there is nothing to share and every copy counts as the first.
//
//   SingleInstance instance(QStringLiteral("org.qv.QVStowletControl"), [&] { window.bringForward(); });
//   if (!instance.claim()) return 0;
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.qv.SingleInstance")
public:
    // onActivate runs in the first copy, from its event loop, when a later copy starts.
    SingleInstance(QString serviceName, std::function<void()> onActivate, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the first copy (it holds the name until it is destroyed); false when
    // another copy holds it, which has then been asked to come forward, waiting at most
    // activateWaitMs for its answer (a copy that is stopped or hangs never answers).
    bool claim();
    bool isClaimed() const { return m_claimed; }
    // After a claim that found another copy: whether that copy answered the ask to come forward.
    bool otherCopyAnswered() const { return m_otherAnswered; }

    static constexpr int activateWaitMs = 3000;

    static inline const QString objectPath = QStringLiteral("/SingleInstance");

public Q_SLOTS:
    // Called over the bus by a later copy.
    Q_SCRIPTABLE void Activate();

private:
    QString m_serviceName;
    std::function<void()> m_onActivate;
    bool m_claimed = false;
    bool m_otherAnswered = false;
};

} // namespace qv
