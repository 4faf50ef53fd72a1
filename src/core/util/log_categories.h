#pragma once

#include <QLoggingCategory>

// The logging categories used by more than one file, each declared here and
// defined once, so that a category has one name and one default level.
namespace qrion {

Q_DECLARE_LOGGING_CATEGORY(lcController) // qrion.controller
Q_DECLARE_LOGGING_CATEGORY(lcHealth)     // qrion.health, info and up by default
Q_DECLARE_LOGGING_CATEGORY(lcHttp)       // qrion.http
Q_DECLARE_LOGGING_CATEGORY(lcRoutes)     // qrion.routes, info and up by default
Q_DECLARE_LOGGING_CATEGORY(lcTunnel)     // qrion.tunnel, info and up by default

} // namespace qrion
