#pragma once

#include "platform/notifier.h"

class QSystemTrayIcon;

namespace qrion {

// System notifications through the tray icon: a toast on Windows, the
// desktop's notification service (or a balloon by the icon) on Linux.
class TrayNotifier : public Notifier {
public:
    explicit TrayNotifier(QSystemTrayIcon &icon);

    void show(const QString &title, const QString &text) override;

private:
    QSystemTrayIcon &m_icon;
};

} // namespace qrion
