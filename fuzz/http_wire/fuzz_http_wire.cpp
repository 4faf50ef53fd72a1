#include "net/http_failure.h"
#include "net/http_wire.h"

#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        const qrion::RawResponse response = qrion::HttpWire::parse(bytes);
        if (response.body.size() > bytes.size())
            __builtin_trap();
    } catch (const qrion::HttpFailure &) {
    } catch (const std::out_of_range &) {
    }
    try {
        if (qrion::HttpWire::dechunk(bytes).size() > bytes.size())
            __builtin_trap();
    } catch (const std::out_of_range &) {
    }
    if (qrion::HttpWire::indexOfHeaderEnd(bytes) >= bytes.size())
        __builtin_trap();
    return 0;
}
