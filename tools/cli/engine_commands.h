#pragma once

#include <QStringList>

#include <optional>

namespace qrion::cli {

// The commands that drive the tunnel engine for real:
//   tunnel [--balanced] [--ru] [--domain D]... [--kill-switch] LINK...
//   measure LINK
//   autostart [on|off]
// Gives the exit code when `command` is one of them, nothing otherwise.
// `argv0` names the program for the event loop they need.
std::optional<int> runEngineCommand(const QString &command, const QStringList &arguments, char *argv0);

} // namespace qrion::cli
