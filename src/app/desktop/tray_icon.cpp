#include "tray_icon.h"

#include "state/power_rule.h"
#include "state/vpn_controller.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace qrion {

namespace {

Q_LOGGING_CATEGORY(lcTray, "qrion.tray")

QColor colorFor(TrayPresentation::Picture picture)
{
    switch (picture) {
    case TrayPresentation::Picture::connecting:
        return QColor(0xFB, 0xBF, 0x24);
    case TrayPresentation::Picture::connected:
        return QColor(0x34, 0xD3, 0x99);
    case TrayPresentation::Picture::error:
        return QColor(0xF8, 0x71, 0x71);
    case TrayPresentation::Picture::disconnected:
        break;
    }
    return QColor(0x8D, 0xA2, 0xBD);
}

QPixmap paintBadge(TrayPresentation::Picture picture, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x0B, 0x12, 0x20));
    painter.drawEllipse(QRectF(0, 0, s, s));
    painter.setBrush(colorFor(picture));
    painter.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));

    // The power glyph: an open ring with a bar through its gap.
    QPen pen(QColor(0x0B, 0x12, 0x20), std::max(1.5, s * 0.1), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF ring(s * 0.28, s * 0.3, s * 0.44, s * 0.44);
    painter.drawArc(ring, 125 * 16, 290 * 16);
    painter.drawLine(QPointF(s * 0.5, s * 0.2), QPointF(s * 0.5, s * 0.5));
    return pixmap;
}

} // namespace

TrayIcon::TrayIcon(VpnController &controller, QObject *parent) : QObject(parent), m_controller(controller)
{
    m_power = m_menu.addAction(QString());
    m_open = m_menu.addAction(tr("Открыть Quellarion"));
    m_menu.addSeparator();
    m_quit = m_menu.addAction(tr("Выход"));
    QObject::connect(m_power, &QAction::triggered, this, &TrayIcon::onPower);
    QObject::connect(m_open, &QAction::triggered, this, &TrayIcon::openRequested);
    QObject::connect(m_quit, &QAction::triggered, this, &TrayIcon::quitRequested);

    m_icon.setContextMenu(&m_menu);
    QObject::connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT openRequested();
    });
    // Only what the icon, its tooltip and the menu show: not the statistics.
    for (const auto signal : {&ConnectionSession::statusChanged, &ConnectionSession::selectedChanged,
                              &ConnectionSession::autoFailoverChanged, &ConnectionSession::exitNodeChanged,
                              &ConnectionSession::busyChanged, &ConnectionSession::trafficBlockedChanged})
        QObject::connect(m_controller.session(), signal, this, &TrayIcon::refresh);
    // The phase tells a start from a retry pause, which the status does not.
    QObject::connect(m_controller.session(), &ConnectionSession::phaseChanged, this, &TrayIcon::refresh);
    QObject::connect(&m_controller, &VpnController::subscriptionActiveChanged, this, &TrayIcon::refresh);
    m_picture = TrayPresentation::of(m_controller).picture;
    m_icon.setIcon(iconFor(m_picture));
    refresh();
    qCInfo(lcTray) << "tray icon made";
}

TrayIcon::~TrayIcon()
{
    m_icon.hide();
}

QIcon TrayIcon::iconFor(TrayPresentation::Picture picture)
{
    QIcon icon;
    for (const int size : {16, 20, 24, 32, 40, 48, 64, 256})
        icon.addPixmap(paintBadge(picture, size));
    return icon;
}

void TrayIcon::refresh()
{
    const TrayPresentation shown = TrayPresentation::of(m_controller);
    if (shown.picture != m_picture) {
        m_picture = shown.picture;
        m_icon.setIcon(iconFor(m_picture));
    }
    m_icon.setToolTip(shown.toolTip);

    const ConnectionSession &session = *m_controller.session();
    const PowerRule::Action action = PowerRule::actionFor(session.phase(), session.trafficBlocked());
    m_power->setText(PowerRule::menuLabel(action).text());
    m_power->setEnabled(PowerRule::enabled(action, m_controller.subscriptionActive(), session.busy()));
}

void TrayIcon::onPower()
{
    m_controller.launch(m_controller.session()->press());
}

} // namespace qrion
