/*
 * Holds the settings as a map in memory and mirrors it to one encrypted file. Reading, writing and
 * removing first pass through ensureLoaded(), which fetches the key and decrypts the file; a
 * change then seals the whole map again in save(). A file that the key cannot open is moved aside
 * and reported by one exception, after which the storage works on from an empty map. The
 * encrypting and decrypting helpers must agree on the header layout, or existing files become
 * unreadable.
 */
#include "storage/encrypted_file_storage.h"

#include "storage/keyring_key_store.h"

#include "platform/link_free_path.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

Q_LOGGING_CATEGORY(lcStorage, "qrion.storage")

namespace qrion {
namespace {

const QByteArray magic = QByteArrayLiteral("QRS1");
constexpr int keySize = 32;
constexpr int nonceSize = 12;
constexpr int tagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw StorageError(StorageError::Kind::encryptionUnavailable, QString(), "no cipher context");
    return ctx;
}

QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    // RAND_bytes returns 1 only on success; otherwise the buffer is still uninitialized and must
    // not be used as a key or nonce.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
        throw StorageError(StorageError::Kind::encryptionUnavailable, QString(), "no source of random bytes");
    return out;
}

QByteArray encrypt(const QByteArray &key, const QByteArray &plain)
{
    // Each encryption needs a fresh nonce: using one twice under the same key breaks both the
    // secrecy and the authentication of GCM.
    const QByteArray nonce = randomBytes(nonceSize);
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    QByteArray tag(tagSize, Qt::Uninitialized);
    auto ctx = newContext();
    int len = 0;
    int total = 0;
    // The order matters: the cipher first, then the nonce length, then key and nonce, and the tag
    // only after the final step. The comma expression saves len into total before the final call
    // overwrites it.
    const bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1
        && EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData()))
            == 1
        && EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()), &len,
                             reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size()))
            == 1
        && (total = len,
            EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()) + total, &len) == 1)
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagSize, tag.data()) == 1;
    if (!ok)
        throw StorageError(StorageError::Kind::encryptionUnavailable, QString(), "encryption failed");
    // GCM is a stream mode, so the sizes match: 100 bytes of input give total 100 and a final len
    // of 0.
    cipher.resize(total + len);
    return magic + nonce + tag + cipher;
}

// Empty optional when the data is not a file of ours or fails authentication.
std::optional<QByteArray> decrypt(const QByteArray &key, const QByteArray &file)
{
    // 4 + 12 + 16 = 32 bytes. A file of exactly 32 bytes passes the size check and holds an empty
    // ciphertext.
    const qsizetype headerSize = magic.size() + nonceSize + tagSize;
    if (file.size() < headerSize || !file.startsWith(magic))
        return std::nullopt;
    const QByteArray nonce = file.mid(magic.size(), nonceSize);
    QByteArray tag = file.mid(magic.size() + nonceSize, tagSize);
    const QByteArray cipher = file.mid(headerSize);
    QByteArray plain(cipher.size(), Qt::Uninitialized);
    auto ctx = newContext();
    int len = 0;
    int total = 0;
    // The tag must be set before the final call, which is where it is compared. Until that call
    // succeeds the bytes in plain are unauthenticated and must not leave this function.
    const bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1
        && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData()))
            == 1
        && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &len,
                             reinterpret_cast<const unsigned char *>(cipher.constData()), int(cipher.size()))
            == 1
        && (total = len, EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) == 1)
        && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + total, &len) == 1;
    // A wrong key and altered data look the same from here; the caller gets an empty optional for
    // both.
    if (!ok)
        return std::nullopt;
    plain.resize(total + len);
    return plain;
}

// The settings folder is the user's: a link there must not make the client
// write, rename or replace another file.
void refuseLinks(const QString &path)
{
    if (!LinkFreePath::holds(QFileInfo(path).absolutePath(), path))
        throw StorageError(StorageError::Kind::unsaved, path,
                           QStringLiteral("a link stands in the settings' place: %1").arg(path).toStdString());
}

[[noreturn]] void failedToSave(const QSaveFile &file)
{
    throw StorageError(StorageError::Kind::unsaved, file.errorString(),
                       QStringLiteral("cannot save the settings: %1").arg(file.errorString()).toStdString());
}

} // namespace

// Touches neither the keyring nor the file; the first read, write or removal triggers the load.
EncryptedFileStorage::EncryptedFileStorage(QString path, std::unique_ptr<SettingsKeyStore> keys, QObject *parent)
    : SecureStorage(parent),
      m_path(std::move(path)),
      m_keys(keys ? std::move(keys) : std::make_unique<KeyringKeyStore>())
{}

QString EncryptedFileStorage::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/settings.dat");
}

QCoro::Task<std::optional<QString>> EncryptedFileStorage::read(QString key)
{
    co_await ensureLoaded();
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> EncryptedFileStorage::write(QString key, QString value)
{
    co_await ensureLoaded();
    // Writing the value already held does not rewrite the file.
    const auto previous = m_values.constFind(key);
    if (previous != m_values.constEnd() && *previous == value)
        co_return;
    m_values.insert(key, value);
    save();
}

QCoro::Task<> EncryptedFileStorage::remove(QString key)
{
    co_await ensureLoaded();
    if (m_values.remove(key) > 0)
        save();
}

QCoro::Task<> EncryptedFileStorage::ensureLoaded()
{
    // Callers that arrive while the first load waits on the keyring share it.
    while (m_state == LoadState::loading)
        co_await qCoro(this, &EncryptedFileStorage::loadSettled);
    // A waiter gets past the loop after a failed load too. The state is then notLoaded, and the
    // waiter starts the next attempt itself.
    if (m_state == LoadState::loaded)
        co_return;
    // Set before the first suspension, so that callers arriving during the load wait instead of
    // starting a second one.
    m_state = LoadState::loading;
    try {
        co_await load();
    } catch (...) {
        // load() sets the state to loaded itself before it reports a lost key or a corrupt file,
        // and that must survive. Other failures go back to notLoaded, so the next call tries
        // again.
        if (m_state == LoadState::loading)
            m_state = LoadState::notLoaded;
        Q_EMIT loadSettled();
        throw;
    }
    m_state = LoadState::loaded;
    Q_EMIT loadSettled();
}

QCoro::Task<> EncryptedFileStorage::load()
{
    std::optional<QByteArray> storedKey = co_await m_keys->load();
    QFile file(m_path);
    const bool exists = file.exists();
    if (exists && (!storedKey || storedKey->size() != keySize)) {
        // Once, after an update: the key moves from the name earlier
        // versions used, but only when it opens this file; an entry of that
        // name that does not is another program's and stays untouched.
        const std::optional<QByteArray> earlier = co_await m_keys->loadEarlier();
        // A separate handle, closed with this block, so that file is still unopened when it is
        // opened below.
        QFile sealed(m_path);
        if (earlier && earlier->size() == keySize && sealed.open(QIODevice::ReadOnly)
            && decrypt(*earlier, sealed.readAll())) {
            // Saved under the new name before the old entry goes, so a failure between the two
            // steps leaves the key in both places and not in neither.
            co_await m_keys->save(*earlier);
            co_await m_keys->forgetEarlier();
            storedKey = earlier;
        }
    }

    if (!storedKey || storedKey->size() != keySize) {
        // The key has to reach the key store before anything is sealed with it. If that save
        // throws, the load fails and no file is written under a key that would be lost.
        m_key = randomBytes(keySize);
        co_await m_keys->save(m_key);
        if (exists) {
            const QString aside = moveAside();
            // Marks the empty map as valid, so the caller learns of the loss once and later calls
            // work normally.
            m_state = LoadState::loaded;
            throw StorageError(StorageError::Kind::keyLost, aside,
                               QStringLiteral("settings file without its key, kept as %1").arg(aside).toStdString());
        }
        co_return;
    }
    m_key = *storedKey;
    if (!exists)
        co_return;

    // The file stays where it is, since a failed open says nothing about its content; a later call
    // retries.
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError(StorageError::Kind::unopenable, file.errorString(),
                           QStringLiteral("cannot open the settings file: %1").arg(file.errorString()).toStdString());
    const std::optional<QByteArray> plain = decrypt(m_key, file.readAll());
    file.close();
    QJsonParseError parseError{};
    const QJsonDocument doc = plain ? QJsonDocument::fromJson(*plain, &parseError) : QJsonDocument();
    // Failed decryption, broken JSON and JSON that is not an object are treated alike: content of
    // [] parses well but still sends the file aside.
    if (!plain || parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString aside = moveAside();
        m_state = LoadState::loaded;
        throw StorageError(StorageError::Kind::corrupt, aside,
                           QStringLiteral("settings file corrupt, kept as %1").arg(aside).toStdString());
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        m_values.insert(it.key(), it.value().toString());
}

QString EncryptedFileStorage::moveAside()
{
    // A timestamped name, so an earlier set-aside file is never overwritten.
    const QString target = m_path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmsszzz"));
    // When the file cannot be moved, the exception keeps the storage unloaded, so save() never
    // replaces the unreadable file.
    if (!LinkFreePath::holds(QFileInfo(m_path).absolutePath(), m_path) || !QFile::rename(m_path, target))
        throw StorageError(
            StorageError::Kind::stuck, m_path,
            QStringLiteral("unreadable settings file cannot be moved aside: %1").arg(m_path).toStdString());
    qCWarning(lcStorage) << "unreadable settings file moved aside to" << target;
    return target;
}

void EncryptedFileStorage::save()
{
    QJsonObject object;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
        object.insert(it.key(), it.value());
    const QByteArray sealed = encrypt(m_key, QJsonDocument(object).toJson(QJsonDocument::Compact));

    QDir().mkpath(QFileInfo(m_path).absolutePath());
    refuseLinks(m_path);
    // QSaveFile writes to a temporary file and renames it on commit, so a failure before that
    // leaves the previous settings intact.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        failedToSave(file);
    // Restricted to the owner before any content is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The result needs no check here: QSaveFile remembers a write error and makes commit() fail.
    file.write(sealed);
    if (!file.commit())
        failedToSave(file);
}

} // namespace qrion
