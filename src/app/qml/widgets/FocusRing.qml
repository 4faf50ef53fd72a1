import QtQuick
import Quellarion

// What every self-drawn control shows of the pointer and the keyboard: a
// faint wash while hovered or pressed, and an accent ring while it has the
// keyboard's focus. Laid over the control it belongs to.
Rectangle {
    id: ring

    property Item control: parent
    property color ringColor: AppTheme.primary
    readonly property bool focused: control && (control.visualFocus !== undefined ? control.visualFocus
                                                                                    : control.activeFocus)
    readonly property bool hovered: control && control.enabled && (control.hovered || control.down === true)

    anchors.fill: parent
    radius: 8
    color: !hovered ? "transparent" : Qt.rgba(1, 1, 1, control.down === true ? 0.10 : 0.05)
    border.width: focused ? 2 : 0
    border.color: ringColor
    Accessible.ignored: true
}
