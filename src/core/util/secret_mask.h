#pragma once

#include <QString>

namespace qrion {

// The one place that takes secrets out of text before it is written
// anywhere (log file, standard error): account tokens, access codes,
// subscription and payment URL tokens, node UUIDs and passwords, e-mail
// addresses, Reality keys and short ids. It works on the shapes they travel
// in: URLs (user part, path tokens, query values), JSON fields (camel-case
// names too), "key=value" pairs, headers, command lines and bare tokens.
class SecretMask {
public:
    SecretMask() = delete;

    // What replaces a secret.
    static constexpr auto kMark = "***";

    static QString apply(const QString &text);
};

} // namespace qrion
