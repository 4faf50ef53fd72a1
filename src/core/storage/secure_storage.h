#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace qrion {

// A storage failure: the file or the keyring could not be used. The message
// is the user's text.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
