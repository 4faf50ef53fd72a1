import QtQuick
import QtQuick.Controls
import Quellarion

// A switch drawn with plain shapes: the style's handle needs a shader
// effect that software rendering leaves out.
Switch {
    id: toggle

    indicator: Rectangle {
        implicitWidth: 44
        implicitHeight: 24
        x: toggle.leftPadding
        y: (toggle.height - height) / 2
        radius: height / 2
        color: toggle.checked ? AppTheme.primary : Qt.rgba(1, 1, 1, 0.16)
        opacity: toggle.enabled ? 1 : 0.4
        Rectangle {
            width: 18
            height: 18
            radius: 9
            y: 3
            x: toggle.checked ? parent.width - width - 3 : 3
            color: toggle.checked ? AppTheme.onPrimary : "#C9D4E3"
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }
}
