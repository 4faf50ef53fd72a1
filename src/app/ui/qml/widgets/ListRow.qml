import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// A pressable list entry: an icon in a fixed column (so every row's text
// starts at the same place), a title, an optional subtitle and an optional
// trailing icon.
ItemDelegate {
    id: row

    property string iconName
    property color iconColor: AppTheme.muted
    property string title
    property string subtitle
    property string trailingIcon

    hoverEnabled: true
    // Delegates take no keyboard focus by default; these rows act on a press.
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    leftPadding: 16
    rightPadding: 16
    Accessible.name: subtitle !== "" ? title + ", " + subtitle : title
    background: FocusRing { control: row; radius: 0 }

    contentItem: RowLayout {
        spacing: 14
        Item {
            Layout.preferredWidth: 28
            Layout.preferredHeight: 24
            Icon {
                anchors.centerIn: parent
                width: 22
                height: 22
                name: row.iconName
                color: row.iconColor
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { Layout.fillWidth: true; text: row.title; textFormat: Text.PlainText; color: AppTheme.onSurface; wrapMode: Text.Wrap }
            Label {
                Layout.fillWidth: true
                visible: row.subtitle !== ""
                text: row.subtitle
                textFormat: Text.PlainText
                color: AppTheme.muted
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
        Icon {
            visible: row.trailingIcon !== ""
            width: 18
            height: 18
            name: row.trailingIcon
            color: AppTheme.muted
        }
    }
}
