#pragma once

#include <QStringList>

namespace qrion {

// Compiled-in defaults of the two list settings of AppConfig.
QStringList defaultRuDirectDomains();
QStringList defaultBypassApps();

} // namespace qrion
