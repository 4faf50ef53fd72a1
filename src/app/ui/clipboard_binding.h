#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace qrion {

// The system clipboard for QML (`Clipboard.setText(...)`). A secret (the
// access code) goes through `setSecretText`: marked so that clipboard
// history, cloud clipboard and clipboard managers leave it out, and taken
// off the clipboard after `secretLifetime` milliseconds unless something
// else was copied since; also when the client quits before then (the
// clipboard keeps what a program put there after it ends).
class ClipboardBinding : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Clipboard)
    QML_SINGLETON
    Q_PROPERTY(int secretLifetime READ secretLifetime WRITE setSecretLifetime NOTIFY secretLifetimeChanged)
public:
    static constexpr int kSecretLifetimeMs = 60'000;

    explicit ClipboardBinding(QObject *parent = nullptr);
    ~ClipboardBinding() override;

    Q_INVOKABLE void setText(const QString &text);
    Q_INVOKABLE void setSecretText(const QString &text);
    Q_INVOKABLE QString text() const;

    int secretLifetime() const { return m_secretExpiry.interval(); }
    void setSecretLifetime(int milliseconds);

Q_SIGNALS:
    void secretLifetimeChanged();

private:
    void expireSecret();

    QTimer m_secretExpiry;
    QString m_secret;
};

} // namespace qrion
