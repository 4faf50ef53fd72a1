#pragma once

#include <QByteArray>
#include <QCoroTask>

#include <optional>

namespace qrion {

// Where the settings file's encryption key is kept.
class SettingsKeyStore {
public:
    virtual ~SettingsKeyStore() = default;
    // The stored key, or none when no key was ever stored. Throws
    // StorageError when the store cannot be reached.
    virtual QCoro::Task<std::optional<QByteArray>> load() = 0;
    virtual QCoro::Task<> save(QByteArray key) = 0;
};

} // namespace qrion
