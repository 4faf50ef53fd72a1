#pragma once

#include "platform/notifier.h"
#include "state/connection_notice.h"

#include <QObject>

#include <functional>

namespace qrion {

class VpnController;

// Turns the controller's notices (and the application's own) into system
// notifications, except while the user is looking at the window: then the
// window already shows the news.
class NoticeDispatcher : public QObject {
    Q_OBJECT
public:
    NoticeDispatcher(VpnController &controller, Notifier &notifier, std::function<bool()> windowFocused,
                     QObject *parent = nullptr);

    // Shows `text` unless the window is active and focused.
    void post(const QString &text);

private:
    Notifier &m_notifier;
    std::function<bool()> m_windowFocused;
};

} // namespace qrion
