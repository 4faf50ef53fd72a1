#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qrion {

// Reading of a DNS-over-HTTPS JSON answer: the first A record's address and
// its time to live, clamped. Pure, so it can be fuzzed on its own.
class DohAnswer {
public:
    struct Record {
        QString address;
        int ttlSeconds = 0;
    };

    static constexpr int kDefaultTtl = 300;
    static constexpr int kMinTtl = 60;
    static constexpr int kMaxTtl = 3600;

    // None when the answer holds no A record; std::invalid_argument when the
    // text is not an answer of the expected shape.
    static std::optional<Record> read(const QByteArray &text);
};

} // namespace qrion
