// The masker against any text: its time stays proportional to the text
// (the input repeated into a long text must still mask quickly), and no
// access code or subscription URL that the deep-link reader finds in a text
// can be found again in its masked form, nor a Reality key, short id or
// token named in a JSON text.
#include "subscription/deep_link.h"
#include "util/secret_mask.h"

#include <QElapsedTimer>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Generous for an instrumented build: a quadratic pattern takes seconds here.
constexpr qint64 kLongTextLimitMs = 2000;
constexpr qsizetype kLongText = 64 * 1024;

QString secretOf(const std::optional<qrion::DeepLink> &link)
{
    if (!link)
        return {};
    if (const auto *restore = std::get_if<qrion::RestoreDeepLink>(&*link))
        return restore->code;
    if (const auto *subscription = std::get_if<qrion::SubscriptionDeepLink>(&*link))
        return subscription->url;
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString masked = qrion::SecretMask::apply(text);

    const QString secret = secretOf(qrion::parseDeepLink(text));
    if (!secret.isEmpty() && secretOf(qrion::parseDeepLink(masked)) == secret
        && secret != QLatin1String(qrion::SecretMask::kMark)) {
        std::fprintf(stderr, "secret survived masking: %s\n", qPrintable(masked));
        std::abort();
    }

    // A node's Reality key and short id, and the account's token, in a JSON
    // text: none keeps its value once masked.
    const auto before = nlohmann::json::parse(text.toStdString(), nullptr, false);
    const auto after = nlohmann::json::parse(masked.toStdString(), nullptr, false);
    if (before.is_object() && after.is_object()) {
        for (const char *key : {"publicKey", "shortId", "accountToken", "password"}) {
            const auto value = before.find(key);
            const auto kept = after.find(key);
            if (value != before.end() && value->is_string() && !value->get<std::string>().empty()
                && *value != qrion::SecretMask::kMark && kept != after.end() && *kept == *value) {
                std::fprintf(stderr, "%s survived masking: %s\n", key, qPrintable(masked));
                std::abort();
            }
        }
    }

    if (text.isEmpty())
        return 0;
    const QString longText = text.repeated(kLongText / text.size() + 1);
    QElapsedTimer clock;
    clock.start();
    (void)qrion::SecretMask::apply(longText);
    if (clock.elapsed() > kLongTextLimitMs) {
        std::fprintf(stderr, "masking %lld characters took %lld ms\n", static_cast<long long>(longText.size()),
                     static_cast<long long>(clock.elapsed()));
        std::abort();
    }
    return 0;
}
