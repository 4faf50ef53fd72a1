import QtQuick
import QtQuick.Controls
import Quellarion

// A button with a symbol in front of its text, drawn filled, outlined or
// flat. `busyIndicator` swaps the symbol for a small spinner.
Button {
    id: button

    property string glyph
    property string look: "outlined"   // "filled", "outlined" or "flat"
    property color tint: AppTheme.primary
    property bool busyIndicator: false

    readonly property color foreground: !enabled ? Qt.rgba(1, 1, 1, 0.38)
                                      : look === "filled" ? AppTheme.onPrimary : tint

    padding: 12
    // Flat buttons sit at the end of card rows, where width is short.
    leftPadding: look === "flat" ? 10 : 18
    rightPadding: look === "flat" ? 10 : 18

    contentItem: Row {
        spacing: 8
        Item {
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            visible: button.glyph !== "" || button.busyIndicator
            Label {
                anchors.centerIn: parent
                visible: !button.busyIndicator
                text: button.glyph
                color: button.foreground
                font.pixelSize: 15
                font.bold: true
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
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }
    background: Rectangle {
        implicitHeight: 44
        radius: AppTheme.buttonRadius
        color: button.look !== "filled" ? (button.down ? Qt.rgba(1, 1, 1, 0.06) : "transparent")
             : button.enabled ? (button.down ? Qt.darker(button.tint, 1.15) : button.tint)
             : Qt.rgba(1, 1, 1, 0.12)
        border.width: button.look === "outlined" ? AppTheme.outlineWidth : 0
        border.color: button.enabled ? AppTheme.outline : Qt.rgba(1, 1, 1, 0.12)
    }
}
