import QtQuick
import QtQuick.Controls
import Quellarion

// A modal sheet rising from the bottom, rounded on its top corners. Put the
// content in `contentItem` or as children.
Popup {
    id: sheet

    parent: Overlay.overlay
    width: parent ? parent.width : 420
    x: 0
    y: parent ? parent.height - height : 0
    height: Math.min(implicitHeight, parent ? parent.height * 0.85 : 600)
    modal: true
    // Takes the keyboard when it opens: Tab walks its rows, Esc closes it.
    focus: true
    Overlay.modal: Scrim {}
    padding: 0
    topPadding: 12

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: -AppTheme.sheetRadius
            radius: AppTheme.sheetRadius
            color: AppTheme.surface
        }
        Rectangle {
            width: 36
            height: 4
            radius: 2
            color: AppTheme.outline
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 8
        }
    }
    enter: Transition { NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 800; duration: 200; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 800; duration: 160 } }
}
