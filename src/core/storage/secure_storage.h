#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace qrion {

// A storage failure: the file or the keyring could not be used. The kind
// and the subject (the name the unreadable file was kept under, or the
// system's reason) are what the user is told; the message is the English
// detail for the log.
class StorageError : public std::runtime_error {
public:
    enum class Kind {
        keyringUnavailable,
        encryptionUnavailable,
        // The file was set aside as `subject`: without its key, or spoiled.
        keyLost,
        corrupt,
        // An unreadable file that could not be set aside either.
        stuck,
        unopenable,
        unsaved,
    };

    StorageError(Kind kind, QString subject, const std::string &detail)
        : std::runtime_error(detail), m_kind(kind), m_subject(std::move(subject))
    {
    }

    Kind kind() const { return m_kind; }
    const QString &subject() const { return m_subject; }

private:
    Kind m_kind;
    QString m_subject;
};

// The per-user key-value storage every SecureStore reads and writes. One
// shared instance per process, so every store sees the same values.
class SecureStorage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    static std::shared_ptr<SecureStorage> shared();
    static void setShared(std::shared_ptr<SecureStorage> storage);
};

} // namespace qrion
