#pragma once

namespace qrion {

// Connection events worth a system notification: the user did not cause
// them, so they may not be looking at the window.
enum class ConnectionNotice {
    // The tunnel went down on its own and no failover follows.
    dropped,
    // Failover ran out of attempts.
    failoverGaveUp,
    // No node answers; the client keeps trying until one does or the user
    // disconnects.
    reconnecting,
    // The connect at launch succeeded.
    connectedInBackground,
};

} // namespace qrion
