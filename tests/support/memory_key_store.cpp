#include "memory_key_store.h"

#include "storage/secure_storage.h"

namespace qrion::testing {

QCoro::Task<std::optional<QByteArray>> MemoryKeyStore::load()
{
    if (m_state->unreachable)
        throw StorageError(StorageError::Kind::keyringUnavailable, QString(), "keyring unavailable");
    // A copy: QCoro moves from a non-const lvalue given to co_return.
    const std::optional<QByteArray> key = m_state->key;
    co_return key;
}

QCoro::Task<> MemoryKeyStore::save(QByteArray key)
{
    if (m_state->unreachable)
        throw StorageError(StorageError::Kind::keyringUnavailable, QString(), "keyring unavailable");
    m_state->key = key;
    co_return;
}

QCoro::Task<std::optional<QByteArray>> MemoryKeyStore::loadEarlier()
{
    ++m_state->earlierReads;
    const std::optional<QByteArray> key = m_state->earlierKey;
    co_return key;
}

QCoro::Task<> MemoryKeyStore::forgetEarlier()
{
    m_state->earlierKey.reset();
    co_return;
}

} // namespace qrion::testing
