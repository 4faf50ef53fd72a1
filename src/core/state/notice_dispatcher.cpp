/*
 * Passes the text of each controller notice to the notifier, unless the focus check, asked anew at
 * every post, answers yes.
 */
#include "state/notice_dispatcher.h"

#include "state/vpn_controller.h"

namespace qrion {

NoticeDispatcher::NoticeDispatcher(VpnController &controller, Notifier &notifier,
                                   std::function<bool()> windowFocused, QObject *parent)
    : QObject(parent)
    , m_notifier(notifier)
    , m_windowFocused(std::move(windowFocused))
{
    QObject::connect(&controller, &VpnController::notice, this,
                     [this](ConnectionNotice, const QString &text) { post(text); });
}

void NoticeDispatcher::post(const QString &text)
{
    // With an empty function there is no focus check, and the notification is shown.
    if (m_windowFocused && m_windowFocused())
        return;
    m_notifier.show(QStringLiteral("Quellarion"), text);
}

} // namespace qrion
