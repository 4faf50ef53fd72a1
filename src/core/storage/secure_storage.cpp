/*
 * Holds the process-wide storage in one slot. `shared()` fills an empty slot with encrypted file
 * storage on first use, so a replacement affects only callers that ask after `setShared`.
 */
#include "storage/secure_storage.h"

#include "storage/encrypted_file_storage.h"

namespace qrion {
namespace {

std::shared_ptr<SecureStorage> &sharedSlot()
{
    static std::shared_ptr<SecureStorage> storage;
    return storage;
}

} // namespace

std::shared_ptr<SecureStorage> SecureStorage::shared()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<EncryptedFileStorage>(EncryptedFileStorage::defaultPath());
    return slot;
}

void SecureStorage::setShared(std::shared_ptr<SecureStorage> storage)
{
    sharedSlot() = std::move(storage);
}

} // namespace qrion
