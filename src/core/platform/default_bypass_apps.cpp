#include "platform/default_lists.h"

namespace qrion {

QStringList defaultBypassApps()
{
    return {};
}

} // namespace qrion
