#pragma once

#include "state/problem.h"

#include <QString>

#include <exception>

namespace qrion {

// The user's words for every problem the core reports: the one table of
// them. `installProblemTexts()` hands it to the core at start-up.
QString problemText(const Problem &problem);
void installProblemTexts();

// The user's words for what caused a failure: the backend's own refusal as
// sent, or a sentence for a timeout, a missing connection or anything else.
QString humanizeError(const std::exception_ptr &error);

} // namespace qrion
