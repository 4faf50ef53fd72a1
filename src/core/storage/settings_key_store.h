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
    // The key under the name an earlier version used, which other programs
    // may use too: asked only for a settings file the key above is missing
    // for, and trusted only when it opens that file. None by default.
    virtual QCoro::Task<std::optional<QByteArray>> loadEarlier() { co_return std::nullopt; }
    // Removes that entry once its key is kept under the current name.
    virtual QCoro::Task<> forgetEarlier() { co_return; }
};

} // namespace qrion
