#pragma once

#include "tunnel/vpn_status.h"

#include <QMetaType>
#include <QObject>
#include <QString>

namespace qrion {

// A short text a screen or the tray shows, as a typed value: what it says
// (`kind`) and the number it carries (a latency in milliseconds). The core
// never words it: the application installs the one table that does.
class Label {
    Q_GADGET
public:
    enum class Kind {
        // The connection's status word.
        disconnected,
        connecting,
        connected,
        disconnecting,
        failed,
        // What the power action does.
        connectAction,
        disconnectAction,
        // Latencies in the location picker.
        probing,
        milliseconds,
        countryUnreachable,
        nodeUnreachable,
        notMeasured,
        // The picker's automatic row.
        automaticTitle,
        automaticSubtitle,
        // What Windows shows while the program holds the end of the session.
        sessionEnding,
    };
    Q_ENUM(Kind)

    Label() = default;
    explicit Label(Kind kind, qint64 number = 0) : m_kind(kind), m_number(number) {}

    static Label statusWord(VpnStatus status);

    Kind kind() const { return m_kind; }
    qint64 number() const { return m_number; }

    // The user's text, from the table the application installed; without
    // one, the kind's name and the number.
    QString text() const;
    using TextTable = QString (*)(const Label &);
    static void installTexts(TextTable table);

    bool operator==(const Label &) const = default;

private:
    Kind m_kind = Kind::notMeasured;
    qint64 m_number = 0;
};

} // namespace qrion
