#include "net/doh_answer.h"

#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const auto record = qrion::DohAnswer::read(text);
        if (record && (record->ttlSeconds < qrion::DohAnswer::kMinTtl || record->ttlSeconds > qrion::DohAnswer::kMaxTtl))
            __builtin_trap();
    } catch (const std::invalid_argument &) {
    }
    return 0;
}
