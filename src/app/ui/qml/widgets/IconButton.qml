import QtQuick
import QtQuick.Controls
import Quellarion

// A button that is only a picture. `tip` is both its tooltip and the name
// screen readers announce.
ToolButton {
    id: button

    property string iconName
    property string tip
    property color tint: AppTheme.onSurface

    hoverEnabled: true
    ToolTip.visible: tip !== "" && (hovered || visualFocus)
    ToolTip.delay: 500
    ToolTip.text: tip
    Accessible.name: tip
    Accessible.role: Accessible.Button

    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        Icon {
            anchors.centerIn: parent
            width: 22
            height: 22
            name: button.iconName
            color: button.enabled ? button.tint : Qt.rgba(1, 1, 1, 0.38)
        }
    }
    background: Item {
        implicitWidth: 44
        implicitHeight: 44
        FocusRing { control: button; radius: width / 2 }
    }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
