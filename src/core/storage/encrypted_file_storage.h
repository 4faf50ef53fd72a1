#pragma once

#include "storage/secure_storage.h"
#include "storage/settings_key_store.h"

#include <QHash>

#include <memory>

namespace qrion {

// The settings map as one file, encrypted with AES-256-GCM under a random key
// kept in a SettingsKeyStore (the OS keyring by default). The file is loaded
// once and rewritten atomically on every change.
//
// File layout: "QRS1", 12-byte nonce, 16-byte tag, ciphertext of a JSON
// object mapping keys to values.
class EncryptedFileStorage : public SecureStorage {
    Q_OBJECT
public:
    explicit EncryptedFileStorage(QString path, std::unique_ptr<SettingsKeyStore> keys = nullptr,
                                  QObject *parent = nullptr);

    // "settings.dat" in the per-user application data folder.
    static QString defaultPath();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

Q_SIGNALS:
    void loadSettled();

private:
    enum class LoadState { notLoaded, loading, loaded };

    QCoro::Task<> ensureLoaded();
    QCoro::Task<> load();
    QString moveAside();
    void save();

    QString m_path;
    std::unique_ptr<SettingsKeyStore> m_keys;
    QByteArray m_key;
    QHash<QString, QString> m_values;
    LoadState m_state = LoadState::notLoaded;
};

} // namespace qrion
