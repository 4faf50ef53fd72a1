/*
 * Keeps the settings key in the system keyring through QtKeychain. Both loads share read(), and
 * every job goes through run(), which starts it and waits for a limited time. run() throws only
 * when no answer comes; the job's own error is left to the caller, which takes a missing entry as
 * a normal result when reading or deleting.
 */
#include "storage/keyring_key_store.h"

#include "storage/secure_storage.h"
#include "util/signal_latch.h"

#include <qt6keychain/keychain.h>

#include <chrono>

namespace qrion {
namespace {

// A keyring that shows a prompt nobody answers must not hang start-up.
constexpr auto keyringLimit = std::chrono::seconds(20);

// `reason` is the keyring's own words, empty when it said nothing.
[[noreturn]] void keyringFailure(const QString &reason)
{
    const QString said = reason.isEmpty() ? QStringLiteral("no answer") : reason;
    throw StorageError(StorageError::Kind::keyringUnavailable, reason,
                       QStringLiteral("keyring unavailable: %1").arg(said).toStdString());
}

// Runs a keyring job to its end; the caller reads its error.
QCoro::Task<> run(QKeychain::Job &job)
{
    // The jobs are local objects of the callers, so they must not delete themselves when finished.
    job.setAutoDelete(false);
    SignalLatch latch;
    // Watched before the start, so that a job that finishes at once is not missed.
    latch.watch(&job, &QKeychain::Job::finished);
    job.start();
    const bool finished = co_await latch.wait(keyringLimit);
    if (!finished)
        keyringFailure(QString());
}

} // namespace

KeyringKeyStore::KeyringKeyStore(QString service, QString entry, QString earlierEntry)
    : m_service(std::move(service)), m_entry(std::move(entry)), m_earlierEntry(std::move(earlierEntry))
{
}

QCoro::Task<std::optional<QByteArray>> KeyringKeyStore::load()
{
    co_return co_await read(m_service, m_entry);
}

QCoro::Task<std::optional<QByteArray>> KeyringKeyStore::loadEarlier()
{
    co_return co_await read(m_service, m_earlierEntry);
}

QCoro::Task<> KeyringKeyStore::forgetEarlier()
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(m_earlierEntry);
    co_await run(job);
    // An entry that is already gone counts as forgotten.
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        keyringFailure(job.errorString());
}

QCoro::Task<std::optional<QByteArray>> KeyringKeyStore::read(QString service, QString entry)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(entry);
    co_await run(job);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        keyringFailure(job.errorString());
    // The size is not checked here; EncryptedFileStorage::load() rejects a key that is not 32
    // bytes long.
    co_return job.binaryData();
}

QCoro::Task<> KeyringKeyStore::save(QByteArray key)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setKey(m_entry);
    // The key is random bytes, which a conversion to text could alter.
    job.setBinaryData(key);
    co_await run(job);
    if (job.error() != QKeychain::NoError)
        keyringFailure(job.errorString());
}

} // namespace qrion
