#include "util/log_categories.h"

namespace qrion {

Q_LOGGING_CATEGORY(lcController, "qrion.controller")
Q_LOGGING_CATEGORY(lcHealth, "qrion.health", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHttp, "qrion.http")
Q_LOGGING_CATEGORY(lcRoutes, "qrion.routes", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTunnel, "qrion.tunnel", QtInfoMsg)

} // namespace qrion
