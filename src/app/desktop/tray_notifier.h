#pragma once

#include "platform/notifier.h"

#include <QPointer>
#include <QSystemTrayIcon>

namespace qrion {

// System notifications through the tray icon: a toast on Windows, the
// desktop's notification service (or a balloon by the icon) on Linux.
// The icon comes once the window is up; nothing can be shown before it.
class TrayNotifier : public Notifier {
public:
    void attach(QSystemTrayIcon &icon) { m_icon = &icon; }

    void show(const QString &title, const QString &text) override;

private:
    QPointer<QSystemTrayIcon> m_icon;
};

} // namespace qrion
