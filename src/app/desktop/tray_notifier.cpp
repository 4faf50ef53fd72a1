#include "tray_notifier.h"

namespace qrion {

namespace {

constexpr int kShownMs = 8000;

} // namespace

void TrayNotifier::show(const QString &title, const QString &text)
{
    if (m_icon)
        m_icon->showMessage(title, text, m_icon->icon(), kShownMs);
}

} // namespace qrion
