import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The connection status as a caption, a coloured dot and a bold word.
ColumnLayout {
    id: label

    property int status: VpnStatus.Disconnected

    readonly property string text: HomeFormat.statusWord(status)
    readonly property color color: {
        switch (status) {
        case VpnStatus.Connecting:
        case VpnStatus.Disconnecting: return "#FBBF24"
        case VpnStatus.Connected: return "#34D399"
        case VpnStatus.Error: return AppTheme.error
        default: return "#8DA2BD"
        }
    }

    spacing: 6

    Label {
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("СТАТУС")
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
