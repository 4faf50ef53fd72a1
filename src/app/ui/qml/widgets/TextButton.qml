import QtQuick
import QtQuick.Controls
import Quellarion

// A text-only action in the accent colour: "Отмена", "Закрыть", the card
// rows' trailing actions.
Button {
    id: button

    property color tint: AppTheme.primary

    flat: true
    hoverEnabled: true
    padding: 10
    leftPadding: 12
    rightPadding: 12
    font.capitalization: Font.MixedCase
    font.pixelSize: 14
    font.weight: Font.DemiBold

    contentItem: Label {
        text: button.text
        font: button.font
        color: button.enabled ? button.tint : Qt.rgba(1, 1, 1, 0.38)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Item {
        implicitWidth: 48
        implicitHeight: 40
        FocusRing { control: button; radius: AppTheme.buttonRadius }
    }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
