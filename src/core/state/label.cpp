/*
 * Maps a tunnel status to a label and turns labels into text, through a process-wide function
 * pointer when one is installed and through the enum's key names otherwise.
 */
#include "state/label.h"

#include <QMetaEnum>

namespace qrion {
namespace {

Label::TextTable installedTexts = nullptr;

} // namespace

Label Label::statusWord(VpnStatus status)
{
    switch (status) {
    case VpnStatus::disconnected:
        return Label(Kind::disconnected);
    case VpnStatus::connecting:
        return Label(Kind::connecting);
    case VpnStatus::connected:
        return Label(Kind::connected);
    case VpnStatus::disconnecting:
        return Label(Kind::disconnecting);
    case VpnStatus::error:
        break;
    }
    // Reached by `error` and by any value outside the enum.
    return Label(Kind::failed);
}

QString Label::text() const
{
    if (installedTexts)
        return installedTexts(*this);
    // For example, kind `milliseconds` with 42 gives "milliseconds 42"; a kind without a number
    // ends in 0.
    return QString::fromLatin1(QMetaEnum::fromType<Kind>().valueToKey(static_cast<int>(m_kind))) + QLatin1Char(' ')
           + QString::number(m_number);
}

void Label::installTexts(TextTable table)
{
    installedTexts = table;
}

} // namespace qrion
