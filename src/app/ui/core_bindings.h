#pragma once

#include "backend/legal_texts.h"
#include "state/connection_session.h"
#include "state/location_model.h"
#include "state/node_model.h"
#include "state/plan_model.h"
#include "state/vpn_controller.h"
#include "tunnel/vpn_status.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

// The core's types as the QML module declares them. The tooling (qmllint,
// qmlls, the compiler) learns a core type only when a declaration here names
// it, and then checks what the screens read of it and call on it.

namespace qrion {

// The controller as the singleton `Vpn`. The program makes one controller
// and hands it over through registerQmlTypes() before any QML loads; an
// engine gets the one handed over last when it first reads `Vpn` (a test
// runner gives each test file a new one), and C++ keeps it.
class VpnBinding {
    Q_GADGET
    QML_FOREIGN(qrion::VpnController)
    QML_NAMED_ELEMENT(Vpn)
    QML_SINGLETON

public:
    static void hand(VpnController *controller);
    static VpnController *create(QQmlEngine *, QJSEngine *);

private:
    inline static QPointer<VpnController> s_controller;
};

// The process-wide legal texts as the singleton `LegalTexts`; C++ keeps the
// instance.
class LegalTextsBinding {
    Q_GADGET
    QML_FOREIGN(qrion::LegalTexts)
    QML_NAMED_ELEMENT(LegalTexts)
    QML_SINGLETON

public:
    static LegalTexts *create(QQmlEngine *, QJSEngine *);
};

// The controller's connection (`Vpn.session`).
class ConnectionSessionBinding {
    Q_GADGET
    QML_FOREIGN(qrion::ConnectionSession)
    QML_ANONYMOUS
};

// The controller's location rows (`Vpn.locations`), read by the location
// picker.
class LocationModelBinding {
    Q_GADGET
    QML_FOREIGN(qrion::LocationModel)
    QML_ANONYMOUS
};

// The controller's nodes (`Vpn.nodes`), read by the home screens' tile and
// card.
class NodeModelBinding {
    Q_GADGET
    QML_FOREIGN(qrion::NodeModel)
    QML_ANONYMOUS
};

// The controller's plan rows (`Vpn.plans`), read by the plans screen.
class PlanModelBinding {
    Q_GADGET
    QML_FOREIGN(qrion::PlanModel)
    QML_ANONYMOUS
};

} // namespace qrion

namespace qrion::VpnStatusBinding {
Q_NAMESPACE
QML_NAMED_ELEMENT(VpnStatus)

// The tunnel states for QML as `VpnStatus.Connected` and so on. QML finds
// enum values only under capitalised names, and the core's enumerators keep
// their lower-case names, so QML gets this enumeration with the same values:
// the session's `status` compares equal to it, and a typed call such as
// `HomeFormat.statusWord(status)` takes it back as a `VpnStatus`.
enum class Value {
    Disconnected = int(VpnStatus::disconnected),
    Connecting = int(VpnStatus::connecting),
    Connected = int(VpnStatus::connected),
    Disconnecting = int(VpnStatus::disconnecting),
    Error = int(VpnStatus::error),
};
Q_ENUM_NS(Value)

static_assert(int(VpnStatus::error) == 4, "VpnStatusBinding::Value lists every VpnStatus");

} // namespace qrion::VpnStatusBinding
