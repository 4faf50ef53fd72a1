import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The connection status as a caption, a coloured dot and a bold word.
ColumnLayout {
    id: label

    property int status: 0

    readonly property string text: HomeFormat.statusWord(status)
    // In the controller's order: disconnected, connecting, connected,
    // disconnecting, error.
    readonly property color color: ["#8DA2BD", "#FBBF24", "#34D399", "#FBBF24", AppTheme.error][status] || "#8DA2BD"

    spacing: 6

    Label {
        Layout.alignment: Qt.AlignHCenter
        text: "СТАТУС"
        color: AppTheme.muted
        font.pixelSize: 12
        font.letterSpacing: 2
    }
    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 8
        Rectangle {
            width: 8
            height: 8
            radius: 4
            color: label.color
        }
        Label {
            objectName: "statusText"
            text: label.text
            color: label.color
            font.pixelSize: 22
            font.bold: true
        }
    }
}
