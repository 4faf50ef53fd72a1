import QtQuick
import QtQuick.Controls
import Quellarion

// A switch drawn with plain shapes: the style's handle needs a shader
// effect that software rendering leaves out.
Switch {
    id: toggle

    // Set when a surrounding row shows the focus and hover instead.
    property bool insideRow: false

    hoverEnabled: !insideRow

    indicator: Rectangle {
        implicitWidth: 44
        implicitHeight: 24
        x: toggle.leftPadding
        y: (toggle.height - height) / 2
        radius: height / 2
        color: toggle.checked ? (toggle.hovered ? Qt.lighter(AppTheme.primary, 1.08) : AppTheme.primary)
                              : Qt.rgba(1, 1, 1, toggle.hovered ? 0.24 : 0.16)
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
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: AppTheme.onSurface
            visible: toggle.visualFocus
        }
    }
    Keys.onReturnPressed: { toggle.toggle(); toggle.toggled() }
    Keys.onEnterPressed: { toggle.toggle(); toggle.toggled() }
}
