import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The controller's error text with a way to try again.
ColumnLayout {
    id: block

    property string text
    property bool busy: false
    property bool canRetry: true

    signal retry()

    spacing: 8

    Label {
        Layout.fillWidth: true
        text: block.text
        textFormat: Text.PlainText
        color: AppTheme.error
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    GlyphButton {
        objectName: "retryButton"
        Layout.fillWidth: true
        iconName: "refresh"
        text: qsTr("Повторить")
        visible: block.canRetry
        enabled: !block.busy
        onClicked: block.retry()
    }
}
