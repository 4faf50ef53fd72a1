#pragma once

namespace qrion {

// Installs the catalogue of the user's texts (built into the application) on
// the running application, once: the texts are written in Russian, and the
// catalogue adds what the sources cannot say, the plural forms of texts with
// a count. Call it after the application object exists and before any text
// is shown; later calls do nothing.
void installTextCatalogue();

} // namespace qrion
