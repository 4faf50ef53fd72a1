#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace qrion {

// Links with the application's own scheme, "qrion".
struct SubscriptionDeepLink {
    QString url;
    bool operator==(const SubscriptionDeepLink &) const = default;
};
struct RestoreDeepLink {
    QString code;
    bool operator==(const RestoreDeepLink &) const = default;
};
struct PaymentReturnDeepLink {
    bool operator==(const PaymentReturnDeepLink &) const = default;
};
struct ToggleDeepLink {
    bool operator==(const ToggleDeepLink &) const = default;
};

using DeepLink = std::variant<SubscriptionDeepLink, RestoreDeepLink, PaymentReturnDeepLink, ToggleDeepLink>;

// What handling a link came to; the order is part of the contract.
enum class DeepLinkOutcome {
    none,
    subscriptionOk,
    subscriptionFailed,
    restoreOk,
    restoreFailed,
    paymentRefreshed,
    toggled,
};

// None for anything that is not a usable "qrion" link.
std::optional<DeepLink> parseDeepLink(const QString &text);

// "subscription", "restore", "payment" or "toggle".
QString deepLinkKind(const DeepLink &link);

// One line of compact JSON describing the parsed link, or "null".
QString deepLinkJson(const std::optional<DeepLink> &link);

} // namespace qrion
