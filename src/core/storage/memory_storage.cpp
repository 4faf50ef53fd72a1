/*
 * Serves the three storage calls from a plain hash. Each call checks `failWith` before touching
 * `values`, so a failing call leaves the data unchanged, though `reads` counts failed reads too.
 */
#include "storage/memory_storage.h"

namespace qrion {

QCoro::Task<std::optional<QString>> MemoryStorage::read(QString key)
{
    ++reads;
    if (failWith)
        throw *failWith;
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemoryStorage::write(QString key, QString value)
{
    if (failWith)
        throw *failWith;
    values.insert(key, value);
    co_return;
}

QCoro::Task<> MemoryStorage::remove(QString key)
{
    if (failWith)
        throw *failWith;
    values.remove(key);
    co_return;
}

} // namespace qrion
