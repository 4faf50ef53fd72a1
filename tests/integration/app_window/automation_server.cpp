#include "automation_server.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

QByteArray answer(bool ok, const QString &text)
{
    return QJsonDocument(QJsonObject{{ok ? "value" : "error", text}, {"ok", ok}}).toJson(QJsonDocument::Compact) + '\n';
}

bool shown(QQuickItem *item)
{
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0)
            return false;
    }
    return item->width() > 0 && item->height() > 0;
}

void collect(QQuickItem *item, QList<QQuickItem *> &out)
{
    out << item;
    for (QQuickItem *child : item->childItems())
        collect(child, out);
}

} // namespace

AutomationServer::AutomationServer(const QString &socketPath, QObject *parent) : QObject(parent)
{
    QLocalServer::removeServer(socketPath);
    if (!m_server.listen(socketPath))
        qWarning("qrionautomation: cannot listen on %s: %s", qPrintable(socketPath), qPrintable(m_server.errorString()));
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void AutomationServer::onReadable(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().chopped(1);
        socket->write(run(line.split('\t')));
        socket->flush();
    }
}

QQuickWindow *AutomationServer::window(bool hiddenToo) const
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && (hiddenToo || quick->isVisible()))
            return quick;
    }
    return nullptr;
}

QQuickItem *AutomationServer::find(const std::function<bool(QQuickItem *)> &matches) const
{
    QQuickWindow *quick = window();
    if (!quick)
        return nullptr;
    QList<QQuickItem *> items;
    collect(quick->contentItem(), items);
    QQuickItem *hidden = nullptr;
    for (QQuickItem *item : std::as_const(items)) {
        if (!matches(item))
            continue;
        if (shown(item))
            return item;
        if (!hidden)
            hidden = item;
    }
    return hidden;
}

QQuickItem *AutomationServer::named(const QByteArray &name) const
{
    return find([&name](QQuickItem *item) { return item->objectName() == QLatin1String(name); });
}

QByteArray AutomationServer::click(QQuickItem *item, bool press)
{
    if (!item || !shown(item))
        return answer(false, QStringLiteral("no visible item"));
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    if (press)
        QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre);
    else
        QTest::mouseMove(item->window(), centre);
    return answer(true, QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y()));
}

QByteArray AutomationServer::key(const QByteArray &name)
{
    static const QHash<QByteArray, Qt::Key> keys{
        {"Tab", Qt::Key_Tab},       {"Backtab", Qt::Key_Backtab}, {"Space", Qt::Key_Space},
        {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape},
    };
    const auto found = keys.constFind(name);
    if (found == keys.constEnd())
        return answer(false, QStringLiteral("unknown key"));
    QQuickWindow *quick = window();
    if (!quick)
        return answer(false, QStringLiteral("no window"));
    // Keys reach the focused item only in the active window.
    if (!quick->isActive()) {
        quick->requestActivate();
        if (!QTest::qWaitForWindowActive(quick, 5000))
            return answer(false, QStringLiteral("the window does not become active"));
    }
    // Shift+Tab is how a keyboard sends Backtab.
    const Qt::KeyboardModifiers modifiers = *found == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
    QTest::keyClick(quick, *found, modifiers);
    return answer(true, QString::fromUtf8(name));
}

QByteArray AutomationServer::focus() const
{
    QQuickWindow *quick = window();
    if (!quick)
        return answer(false, QStringLiteral("no window"));
    for (QQuickItem *item = quick->activeFocusItem(); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            return answer(true, item->objectName());
    }
    return answer(true, QString());
}

QByteArray AutomationServer::run(const QList<QByteArray> &words)
{
    const QByteArray command = words.value(0);
    if (command == "visible") {
        QQuickItem *item = named(words.value(1));
        bool visible = item && shown(item);
        // Popups (dialogs, sheets, notices) are objects, not items.
        if (QQuickWindow *quick = window(); !visible && quick) {
            for (QObject *object : quick->findChildren<QObject *>(QString::fromUtf8(words.value(1))))
                visible = visible || (!qobject_cast<QQuickItem *>(object) && object->property("visible").toBool());
        }
        return answer(true, visible ? QStringLiteral("true") : QStringLiteral("false"));
    }
    if (command == "get") {
        QQuickItem *item = named(words.value(1));
        if (!item)
            return answer(false, QStringLiteral("no item"));
        return answer(true, item->property(words.value(2).constData()).toString());
    }
    if (command == "click")
        return click(named(words.value(1)));
    // "hoverwhere" leaves the pointer resting on the item instead.
    if (command == "clickwhere" || command == "hoverwhere") {
        const QByteArray property = words.value(1);
        const QString value = QString::fromUtf8(words.value(2));
        return click(find([&](QQuickItem *item) {
            return shown(item) && item->property(property.constData()).toString() == value;
        }), command == "clickwhere");
    }
    if (command == "key")
        return key(words.value(1));
    if (command == "focus")
        return focus();
    if (command == "shownwhere") {
        const QByteArray property = words.value(1);
        const QString value = QString::fromUtf8(words.value(2));
        const QQuickItem *item = find([&](QQuickItem *candidate) {
            return shown(candidate) && candidate->property(property.constData()).toString() == value;
        });
        return answer(true, item ? QStringLiteral("true") : QStringLiteral("false"));
    }
    if (command == "grab") {
        QQuickWindow *quick = window();
        if (!quick)
            return answer(false, QStringLiteral("no window"));
        const QImage image = quick->grabWindow();
        if (image.isNull() || !image.save(QString::fromUtf8(words.value(1)), "PNG"))
            return answer(false, QStringLiteral("cannot grab the window"));
        return answer(true, QString::fromUtf8(words.value(1)));
    }
    // The window hidden as closing it to the tray does, and shown again.
    if (command == "hide" || command == "show") {
        QQuickWindow *quick = window(command == "show");
        if (!quick)
            return answer(false, QStringLiteral("no window"));
        quick->setVisible(command == "show");
        return answer(true, QString::fromUtf8(command));
    }
    if (command == "quit") {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return answer(true, QStringLiteral("bye"));
    }
    return answer(false, QStringLiteral("unknown command"));
}
