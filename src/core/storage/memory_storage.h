#pragma once

#include "storage/secure_storage.h"

#include <QHash>

namespace qrion {

// In-memory storage for tests and tools. `failWith` makes every later call
// fail, to exercise callers' error paths.
class MemoryStorage : public SecureStorage {
    Q_OBJECT
public:
    using SecureStorage::SecureStorage;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Synchronous access for test set-up and assertions.
    QHash<QString, QString> values;
    std::optional<StorageError> failWith;
    int reads = 0;
};

} // namespace qrion
