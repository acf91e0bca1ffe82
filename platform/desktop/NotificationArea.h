#pragma once

namespace qv {

// Whether the desktop has a notification area, and of which kind, asked directly of the session
// bus and the X server. Qt's own answer (QSystemTrayIcon::isSystemTrayAvailable) is not used to
// decide: the first time a process asks it, Qt settles for good between StatusNotifierItem and
// XEmbed, so asking before the desktop's panel is up would keep the icon off its host for the
// rest of the run.
class NotificationArea
{
public:
    // A StatusNotifierWatcher on the session bus with a host registered.
    static bool hasStatusNotifierHost();
    // An XEmbed system tray manager on the X display (none on other platforms).
    static bool hasXEmbedTray();
    static bool isAvailable();
};

} // namespace qv
