#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qrion {

// The network commands of the diagnostic command line, for support staff
// who need to see why a user's backend or subscription does not load:
//   resolve HOST                           the address the DoH resolver gives
//   subscription URL [--device-key KEY]    the fetch as the client makes it
//   get URL                                status line number, then the body
//   statsservice HOST:PORT [--service NAME] [--pattern TEXT]
//                                          uplink and downlink totals of the
//                                          inbounds from a running core's
//                                          statistics service
// Each runs its request on an event loop of its own and returns the text to
// print; failures are thrown with their detailed message.
class NetworkDiagnostics {
public:
    // None when `command` is not one of these commands.
    static std::optional<QString> run(const QString &command, const QStringList &arguments);

    static const char *usage();
};

} // namespace qrion
