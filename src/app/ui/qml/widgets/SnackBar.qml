import QtQuick
import QtQuick.Controls
import Quellarion

// A short notice at the bottom of its parent. show() replaces a notice that
// is still up.
Popup {
    id: bar

    property alias text: label.text
    property int duration: 4000

    function show(message, milliseconds) {
        label.text = message
        hideTimer.interval = milliseconds || duration
        open()
        hideTimer.restart()
    }

    parent: Overlay.overlay
    x: 16
    y: parent ? parent.height - height - 24 : 0
    width: parent ? parent.width - 32 : 300
    padding: 14
    closePolicy: Popup.NoAutoClose
    background: Rectangle {
        radius: 8
        color: AppTheme.snackBar
    }
    contentItem: Label {
        id: label
        textFormat: Text.PlainText
        color: AppTheme.onSnackBar
        wrapMode: Text.Wrap
        font.pointSize: 11
    }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 } }

    Timer {
        id: hideTimer
        onTriggered: bar.close()
    }
}
