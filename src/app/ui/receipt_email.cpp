#include "receipt_email.h"

#include <QRegularExpression>

namespace qrion {

bool ReceiptEmail::looksLikeEmail(const QString &text)
{
    // Anything but "@" and white space, where white space is every character
    // JavaScript's \s stands for (PCRE's \s covers only the ASCII ones).
    static const QString part = QStringLiteral(
        "[^@\\s\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]+");
    // \z rather than $: a trailing line break does not pass.
    static const QRegularExpression address(QStringLiteral("\\A") + part + QLatin1Char('@') + part
                                            + QStringLiteral("\\.") + part + QStringLiteral("\\z"));
    return address.match(text).hasMatch();
}

} // namespace qrion
