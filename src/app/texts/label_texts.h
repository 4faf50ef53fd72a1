#pragma once

#include "state/label.h"

#include <QString>

namespace qrion {

// The user's words for every label the core's models and the tray show:
// the one table of them. `installLabelTexts()` hands it to the core at
// start-up.
QString labelText(const Label &label);
void installLabelTexts();

} // namespace qrion
