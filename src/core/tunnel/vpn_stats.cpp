#include "tunnel/vpn_stats.h"

namespace qrion {

const VpnStats &VpnStats::zero()
{
    static const VpnStats value{ZeroTag{}};
    return value;
}

} // namespace qrion
