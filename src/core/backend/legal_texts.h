#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qrion {

// The three texts of the service's purpose notice: built-in Russian texts
// that the backend may replace for the running process. One process-wide
// observable instance; nothing is stored.
class LegalTexts : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString key READ key NOTIFY changed)
    Q_PROPERTY(QString purposeShort READ purposeShort NOTIFY changed)
    Q_PROPERTY(QString rest READ rest NOTIFY changed)

public:
    struct Value {
        QString key;
        QString purposeShort;
        QString rest;
        bool operator==(const Value &) const = default;
    };

    static LegalTexts &instance();
    static Value builtIn();

    const Value &current() const { return m_current; }
    QString key() const { return m_current.key; }
    QString purposeShort() const { return m_current.purposeShort; }
    QString rest() const { return m_current.rest; }

    // A text that is absent or blank keeps the current one; listeners hear
    // of it only when something changed.
    void update(const std::optional<QString> &key, const std::optional<QString> &purposeShort,
                const std::optional<QString> &rest);

Q_SIGNALS:
    void changed();

private:
    explicit LegalTexts(QObject *parent = nullptr);

    Value m_current;
};

} // namespace qrion
