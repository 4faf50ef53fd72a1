import QtQuick
import QtQuick.Controls
import Quellarion

// The main action of a screen or dialog, filled with the theme's colour.
// It draws its own background: the style's one goes through a shader
// effect that software rendering leaves out, and the button would vanish.
Button {
    id: button

    font.capitalization: Font.MixedCase
    font.weight: Font.DemiBold

    contentItem: Label {
        text: button.text
        font: button.font
        color: button.enabled ? AppTheme.onPrimary : Qt.rgba(1, 1, 1, 0.38)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 44
        radius: AppTheme.buttonRadius
        color: !button.enabled ? Qt.rgba(1, 1, 1, 0.12)
             : button.down ? Qt.darker(AppTheme.primary, 1.15) : AppTheme.primary
    }
}
