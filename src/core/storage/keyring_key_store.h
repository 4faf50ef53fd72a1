#pragma once

#include "storage/settings_key_store.h"

#include <QString>

namespace qrion {

// Keeps the key in the OS keyring (Credential Manager, Secret Service,
// Keychain) through QtKeychain, under a name of the product's own: a bare
// name ("settings-key", which earlier versions used) is one any program
// with the same library may read or overwrite.
class KeyringKeyStore : public SettingsKeyStore {
public:
    static constexpr auto kEntry = "org.quellarion.desktop/settings-key";
    static constexpr auto kEarlierEntry = "settings-key";

    explicit KeyringKeyStore(QString service = QStringLiteral("Quellarion"), QString entry = QLatin1String(kEntry),
                             QString earlierEntry = QLatin1String(kEarlierEntry));

    QCoro::Task<std::optional<QByteArray>> load() override;
    QCoro::Task<> save(QByteArray key) override;
    QCoro::Task<std::optional<QByteArray>> loadEarlier() override;
    QCoro::Task<> forgetEarlier() override;

private:
    static QCoro::Task<std::optional<QByteArray>> read(QString service, QString entry);

    QString m_service;
    QString m_entry;
    QString m_earlierEntry;
};

} // namespace qrion
