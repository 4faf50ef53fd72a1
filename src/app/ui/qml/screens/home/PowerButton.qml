import QtQuick
import QtQuick.Shapes
import Quellarion

// The big round connect/disconnect button. Its colour, ring and halo follow
// the status, whether work runs and whether there is a subscription; while
// work runs the halo breathes with `pulse`. `action` is what a press does
// (PowerRules): a stop is always there to take, a connect needs a
// subscription and no operation of the user's running.
Item {
    id: button

    property int status: VpnStatus.Disconnected
    property bool busy: false
    // A start, an attempt, a pause before one, or a stop runs.
    property bool working: busy
    property string action: status === VpnStatus.Connected ? "disconnect" : "connect"
    property bool subscriptionActive: false

    signal tapped()

    // Runs 0 → 1 → 0 in 1300 ms each way while work runs; 0 otherwise.
    property real pulse: 0
    property bool pressed: false

    readonly property color color: !subscriptionActive ? "#8DA2BD"
                                  : status === VpnStatus.Connected ? "#34D399"
                                  : working || action === "disconnect" ? "#FBBF24"
                                  : AppTheme.primary
    readonly property bool haloVisible: subscriptionActive
    readonly property real haloSpread: !subscriptionActive ? 0
                                      : working ? 2 + 5 * pulse
                                      : status === VpnStatus.Connected ? 6 : 2
    readonly property real haloOpacity: !subscriptionActive ? 0
                                       : working ? 0.20 + 0.26 * pulse
                                       : status === VpnStatus.Connected ? 0.42 : 0.16
    readonly property bool ringVisible: working
    readonly property real haloBlur: 38
    // How far past the circle the glow may reach; its faint rim is cut
    // there. The page keeps a neighbour that changes often out of its box.
    property real haloRoom: Infinity

    enabled: PowerRules.enabled(action, subscriptionActive, busy)
    implicitWidth: 220
    implicitHeight: 220
    scale: pressed ? 0.93 : 1

    Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }

    readonly property string accessibleName: action === "disconnect" ? qsTr("Отключить VPN") : qsTr("Подключить VPN")

    // A disabled item is reported with the disabled state.
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: if (enabled) tapped()
    Accessible.focusable: true

    // Reached with Tab and pressed with Space or Enter like any button;
    // the key press shows the same press feedback as the pointer.
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (!isPressKey(event)) return
        event.accepted = true
        if (enabled && !event.isAutoRepeat) pressed = true
    }
    Keys.onReleased: event => {
        if (!isPressKey(event)) return
        event.accepted = true
        if (event.isAutoRepeat || !pressed) return
        pressed = false
        tapped()
    }
    onActiveFocusChanged: if (!activeFocus) pressed = false

    function isPressKey(event) {
        return event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
    }

    onEnabledChanged: if (!enabled) pressed = false
    onWorkingChanged: syncPulse()
    Component.onCompleted: syncPulse()

    function tint(alpha) { return Qt.rgba(color.r, color.g, color.b, alpha) }

    function syncPulse() {
        if (working && !pulseDriver.running) {
            pulseDriver.start()
        } else if (!working && pulseDriver.running) {
            pulseDriver.stop()
            pulse = 0
        }
    }

    SequentialAnimation {
        id: pulseDriver
        loops: Animation.Infinite
        NumberAnimation { target: button; property: "pulse"; from: 0; to: 1; duration: 1300 }
        NumberAnimation { target: button; property: "pulse"; from: 1; to: 0; duration: 1300 }
    }

    // The halo: a soft glow of the colour around the circle, as a shadow of
    // blur radius `haloBlur` widened by `haloSpread` would draw it.
    Shape {
        id: halo
        objectName: "halo"
        visible: button.haloVisible
        readonly property real reach: button.width / 2 + Math.min(button.haloSpread + button.haloBlur, button.haloRoom)
        x: button.width / 2 - reach
        y: button.height / 2 - reach
        width: reach * 2
        height: reach * 2

        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: halo.reach; centerY: halo.reach; centerRadius: halo.reach
                focalX: halo.reach; focalY: halo.reach
                // Nothing under the disc; the glow starts at its rim.
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: (button.width / 2 - 2) / halo.reach; color: "transparent" }
                GradientStop { position: button.width / 2 / halo.reach; color: button.tint(button.haloOpacity) }
                GradientStop {
                    position: (button.width / 2 + button.haloSpread + button.haloBlur / 3) / halo.reach
                    color: button.tint(button.haloOpacity * 0.45)
                }
                GradientStop { position: 1; color: button.tint(0) }
            }
            PathAngleArc {
                centerX: halo.reach; centerY: halo.reach
                radiusX: halo.reach; radiusY: halo.reach
                startAngle: 0; sweepAngle: 360
            }
        }
    }

    Rectangle {
        id: disc
        anchors.fill: parent
        radius: width / 2
        color: mouse.containsMouse && button.enabled ? button.tint(0.05) : "transparent"
        border.width: 1.5
        border.color: button.tint(button.subscriptionActive ? (mouse.containsMouse && button.enabled ? 0.7 : 0.45) : 0.25)
    }
    // The keyboard's focus: a ring just outside the disc.
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -6
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: AppTheme.onSurface
        visible: button.activeFocus
    }

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: button.width / 2; centerY: button.height / 2; centerRadius: button.width / 2 - 1.5
                focalX: centerX; focalY: centerY
                GradientStop { position: 0; color: button.tint(button.subscriptionActive ? 0.16 : 0.06) }
                GradientStop { position: 0.72; color: button.tint(0.03) }
                GradientStop { position: 1; color: "transparent" }
            }
            PathAngleArc {
                centerX: button.width / 2; centerY: button.height / 2
                radiusX: button.width / 2 - 1.5; radiusY: radiusX
                startAngle: 0; sweepAngle: 360
            }
        }
    }

    // Track and indeterminate ring while an operation runs.
    Rectangle {
        anchors.centerIn: parent
        visible: button.ringVisible
        width: 190
        height: 190
        radius: 95
        color: "transparent"
        border.width: 3
        border.color: button.tint(0.12)
    }
    ProgressRing {
        objectName: "progressRing"
        anchors.centerIn: parent
        visible: button.ringVisible
        width: 190
        height: 190
        strokeWidth: 3
        color: button.color
    }

    PowerIcon {
        anchors.centerIn: parent
        width: 92
        height: 92
        color: button.color
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: button.enabled
        hoverEnabled: true
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onPressed: button.pressed = true
        onReleased: button.pressed = false
        onCanceled: button.pressed = false
        onClicked: button.tapped()
    }
}
