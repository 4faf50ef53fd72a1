/*
 * Shows a notification through the tray icon's own message call, reusing its current picture and
 * asking for eight seconds on screen.
 */
#include "tray_notifier.h"

#include <QSystemTrayIcon>

namespace qrion {

namespace {

constexpr int kShownMs = 8000;

} // namespace

TrayNotifier::TrayNotifier(QSystemTrayIcon &icon)
    : m_icon(icon)
{
}

void TrayNotifier::show(const QString &title, const QString &text)
{
    m_icon.showMessage(title, text, m_icon.icon(), kShownMs);
}

} // namespace qrion
