import QtQuick
import QtQuick.Controls
import Quellarion

// An underlined text link that the pointer, Tab, Space and Enter all reach.
AbstractButton {
    id: link

    font.pixelSize: 11
    font.underline: true
    hoverEnabled: true
    padding: 2
    Accessible.role: Accessible.Link
    Accessible.name: text

    contentItem: Label {
        text: link.text
        font: link.font
        color: link.hovered ? Qt.lighter(AppTheme.primary, 1.2) : AppTheme.primary
    }
    background: FocusRing { control: link; radius: 4; color: "transparent" }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
