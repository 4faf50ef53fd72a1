#pragma once

#include "storage/settings_key_store.h"

#include <memory>

namespace qrion::testing {

// A key store that outlives the storages using it, so a test can reopen a
// settings file with the same key, a lost key, or a keyring that fails.
class MemoryKeyStore : public SettingsKeyStore {
public:
    struct State {
        std::optional<QByteArray> key;
        bool unreachable = false;
        // The entry of the name earlier versions used, and how often it was
        // read.
        std::optional<QByteArray> earlierKey;
        int earlierReads = 0;
    };

    explicit MemoryKeyStore(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    QCoro::Task<std::optional<QByteArray>> load() override;
    QCoro::Task<> save(QByteArray key) override;
    QCoro::Task<std::optional<QByteArray>> loadEarlier() override;
    QCoro::Task<> forgetEarlier() override;

private:
    std::shared_ptr<State> m_state;
};

} // namespace qrion::testing
