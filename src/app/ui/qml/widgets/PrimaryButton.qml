import QtQuick
import QtQuick.Controls
import Quellarion

// The main action of a screen or dialog, filled with the theme's colour.
// It draws its own background: the style's one goes through a shader
// effect that software rendering leaves out, and the button would vanish.
Button {
    id: button

    property color tint: AppTheme.primary
    readonly property color onTint: tint === AppTheme.error ? AppTheme.onError : AppTheme.onPrimary

    hoverEnabled: true
    font.capitalization: Font.MixedCase
    font.weight: Font.DemiBold
    font.pixelSize: 14
    leftPadding: 20
    rightPadding: 20

    contentItem: Label {
        text: button.text
        font: button.font
        color: button.enabled ? button.onTint : Qt.rgba(1, 1, 1, 0.38)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 44
        radius: AppTheme.buttonRadius
        color: !button.enabled ? Qt.rgba(1, 1, 1, 0.12)
             : button.down ? Qt.darker(button.tint, 1.15)
             : button.hovered ? Qt.lighter(button.tint, 1.08) : button.tint
        // The ring stands just outside the fill, where it shows on any tint.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: AppTheme.onSurface
            visible: button.visualFocus
        }
    }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
