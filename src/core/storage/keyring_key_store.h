#pragma once

#include "storage/settings_key_store.h"

#include <QString>

namespace qrion {

// Keeps the key in the OS keyring (Credential Manager, Secret Service,
// Keychain) through QtKeychain.
class KeyringKeyStore : public SettingsKeyStore {
public:
    explicit KeyringKeyStore(QString service = QStringLiteral("Quellarion"),
                             QString entry = QStringLiteral("settings-key"));

    QCoro::Task<std::optional<QByteArray>> load() override;
    QCoro::Task<> save(QByteArray key) override;

private:
    QString m_service;
    QString m_entry;
};

} // namespace qrion
