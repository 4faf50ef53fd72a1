/*
 * Supplies an empty default list, so nothing is built in here.
 */
#include "platform/default_lists.h"

namespace qrion {

QStringList defaultRuDirectDomains()
{
    return {};
}

} // namespace qrion
