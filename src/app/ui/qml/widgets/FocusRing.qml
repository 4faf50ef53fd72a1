import QtQuick
import QtQuick.Templates as T
import Quellarion

// What every self-drawn control shows of the pointer and the keyboard: a
// faint wash while hovered or pressed, and an accent ring while it has the
// keyboard's focus. Laid over the control it belongs to.
Rectangle {
    id: ring

    // The button it is laid over.
    property T.AbstractButton control
    property color ringColor: AppTheme.primary
    readonly property bool focused: control && control.visualFocus
    readonly property bool hovered: control && control.enabled && (control.hovered || control.down)

    anchors.fill: parent
    radius: 8
    color: !hovered ? "transparent" : Qt.rgba(1, 1, 1, control.down ? 0.10 : 0.05)
    border.width: focused ? 2 : 0
    border.color: ringColor
    Accessible.ignored: true
}
