#pragma once

#include "state/tray_presentation.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace qrion {

class VpnController;

// The notification-area icon for the whole run: its picture and tooltip
// follow the connection, and its menu connects or disconnects, opens the
// window and quits.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(VpnController &controller, QObject *parent = nullptr);
    ~TrayIcon() override;

    QSystemTrayIcon &systemIcon() { return m_icon; }
    QMenu &menu() { return m_menu; }
    QAction &powerAction() { return *m_power; }
    QAction &openAction() { return *m_open; }
    QAction &quitAction() { return *m_quit; }
    TrayPresentation::Picture picture() const { return m_picture; }

    // A round badge in the status colour with a power glyph, in the sizes
    // the Windows and Linux notification areas ask for.
    static QIcon iconFor(TrayPresentation::Picture picture);

Q_SIGNALS:
    void openRequested();
    void quitRequested();

private:
    void refresh();
    void onPower();

    VpnController &m_controller;
    QMenu m_menu;
    QAction *m_power;
    QAction *m_open;
    QAction *m_quit;
    QSystemTrayIcon m_icon;
    TrayPresentation::Picture m_picture = TrayPresentation::Picture::disconnected;
};

} // namespace qrion
