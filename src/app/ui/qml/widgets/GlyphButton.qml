import QtQuick
import QtQuick.Controls
import Quellarion

// A button with an icon in front of its text, drawn filled, outlined or
// flat. `busyIndicator` swaps the icon for a small spinner. Filled and
// outlined ones are the theme's 52-pixel buttons with 15-point text; flat
// ones are text buttons in the accent colour.
Button {
    id: button

    property string iconName
    property string look: "outlined"   // "filled", "outlined" or "flat"
    property color tint: AppTheme.primary
    property bool busyIndicator: false

    readonly property bool large: look !== "flat"
    readonly property color foreground: !enabled ? Qt.rgba(1, 1, 1, 0.38)
                                      : look === "filled" ? AppTheme.onPrimary : tint

    hoverEnabled: true
    padding: 12
    // Flat buttons sit at the end of card rows, where width is short.
    leftPadding: large ? 18 : 10
    rightPadding: large ? 18 : 10
    Accessible.name: text

    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8
            Item {
                width: button.large ? 20 : 18
                height: width
                anchors.verticalCenter: parent.verticalCenter
                visible: button.iconName !== "" || button.busyIndicator
                Icon {
                    anchors.fill: parent
                    visible: !button.busyIndicator
                    name: button.iconName
                    color: button.foreground
                }
                ProgressRing {
                    anchors.fill: parent
                    visible: button.busyIndicator
                    strokeWidth: 2
                    color: button.tint
                }
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                color: button.foreground
                font.pixelSize: button.large ? AppTheme.outlinedButtonFontSize : 14
                font.weight: Font.DemiBold
            }
        }
    }
    background: Rectangle {
        implicitHeight: button.large ? AppTheme.outlinedButtonHeight : 40
        radius: AppTheme.buttonRadius
        color: button.look !== "filled" ? "transparent"
             : button.enabled ? (button.down ? Qt.darker(button.tint, 1.15) : button.hovered ? Qt.lighter(button.tint, 1.08) : button.tint)
             : Qt.rgba(1, 1, 1, 0.12)
        border.width: button.look === "outlined" ? AppTheme.outlineWidth : 0
        border.color: button.enabled ? AppTheme.outline : Qt.rgba(1, 1, 1, 0.12)
        FocusRing { control: button; radius: parent.radius; ringColor: button.look === "filled" ? AppTheme.onSurface : AppTheme.primary }
    }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
