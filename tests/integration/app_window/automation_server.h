#pragma once

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QObject>

#include <functional>

class QLocalSocket;
class QQuickItem;
class QQuickWindow;

// Drives the application's window for the end-to-end test, one command per
// line, words separated by tabs, one JSON answer line each:
//   visible NAME            whether a visible item or popup has this objectName
//   get NAME PROPERTY       a property of the item (visible ones first)
//   click NAME              a left click in the item's centre, through the window
//   clickwhere PROP VALUE   the same on the first visible item whose PROP is VALUE
//   key KEY                 presses and releases a key (Tab, Backtab, Space,
//                           Return, Escape) through the window
//   focus                   the objectName of the item with the keyboard's focus,
//                           or of its nearest named ancestor
//   hoverwhere PROP VALUE   moves the pointer onto that item's centre and leaves it there
//   grab FILE               the window's picture as PNG
//   hide, show              hides the window as closing it to the tray does; shows it
//   quit                    ends the application the usual way
class AutomationServer : public QObject {
    Q_OBJECT
public:
    explicit AutomationServer(const QString &socketPath, QObject *parent = nullptr);

private:
    void onReadable(QLocalSocket *socket);
    QByteArray run(const QList<QByteArray> &words);
    QQuickWindow *window(bool hiddenToo = false) const;
    QQuickItem *find(const std::function<bool(QQuickItem *)> &matches) const;
    QQuickItem *named(const QByteArray &name) const;
    QByteArray key(const QByteArray &name);
    QByteArray focus() const;
    // A click in the item's centre, or only the pointer moved there.
    QByteArray click(QQuickItem *item, bool press = true);

    QLocalServer m_server;
};
