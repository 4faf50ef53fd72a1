#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// Hands URLs to external applications (browser, Telegram app). Tests switch
// on `recording`: URLs are then collected in `recorded` instead of opened,
// and `appLinksOpenable` stands for an installed Telegram app.
class UrlOpener : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool recording MEMBER m_recording NOTIFY recordedChanged)
    Q_PROPERTY(bool appLinksOpenable MEMBER m_appLinksOpenable NOTIFY recordedChanged)
    Q_PROPERTY(QStringList recorded MEMBER m_recorded NOTIFY recordedChanged)
public:
    using QObject::QObject;

    // Opens any parseable URL; false when it does not parse or the system refuses.
    Q_INVOKABLE bool open(const QString &url);
    // Backend-supplied pages: only http and https are handed on.
    Q_INVOKABLE bool openWeb(const QString &url);
    // Whether the system has a handler for the URL's scheme.
    Q_INVOKABLE bool canOpen(const QString &url) const;
    // tg://resolve?domain=BOT&start=X for a Telegram web link with a bot path;
    // "" when the URL is not such a link. With requireStart the host must be
    // one of the configured Telegram web hosts and "start" must be present.
    Q_INVOKABLE QString telegramAppLink(const QString &webUrl, bool requireStart) const;
    Q_INVOKABLE void clearRecorded();

Q_SIGNALS:
    void recordedChanged();

private:
    bool m_recording = false;
    bool m_appLinksOpenable = false;
    QStringList m_recorded;
};

} // namespace qrion
