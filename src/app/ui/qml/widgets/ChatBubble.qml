import QtQuick
import QtQuick.Controls
import Quellarion

// One chat message: the user's on the right in the accent colour, support's
// on the left on the dark surface; the corner toward the sender is sharper.
Item {
    id: bubble

    property bool mine: false
    property string message

    implicitHeight: box.height

    Rectangle {
        id: box
        readonly property real maxWidth: bubble.width * 0.82
        width: Math.min(label.implicitWidth + 24, maxWidth)
        height: label.height + 20
        x: bubble.mine ? bubble.width - width - 12 : 12
        radius: 14
        color: bubble.mine ? "#22D3BE" : "#1A3357"
        border.color: bubble.mine ? "transparent" : "#294C79"
        border.width: bubble.mine ? 0 : 1

        // The sharper corner at the bottom on the sender's side.
        Rectangle {
            width: 14; height: 14
            radius: 4
            color: box.color
            border.color: box.border.color
            border.width: box.border.width
            anchors.bottom: parent.bottom
            x: bubble.mine ? parent.width - width : 0
            z: -1
        }

        TextEdit {
            id: label
            objectName: "bubbleText"
            x: 12
            y: 10
            width: Math.min(implicitWidth, box.maxWidth - 24)
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            text: bubble.message
            textFormat: TextEdit.PlainText
            color: bubble.mine ? "#06231F" : "#E6EDF5"
        }
    }
}
