import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// One choice in the location picker: a flag (or a symbol), a title, a
// subtitle and a check mark when it is the current choice.
ItemDelegate {
    id: row

    property string countryKey
    property string leadingIcon
    property color leadingColor: AppTheme.muted
    property string title
    property string subtitle
    property bool chosen: false

    padding: 10
    hoverEnabled: true
    // Delegates take no keyboard focus by default; these rows act on a press.
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.name: title + ", " + subtitle
    background: FocusRing { control: row; radius: 0 }
    leftPadding: 20
    rightPadding: 20

    contentItem: RowLayout {
        spacing: 14
        Item {
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            Icon {
                anchors.centerIn: parent
                width: 24
                height: 24
                visible: row.leadingIcon !== ""
                name: row.leadingIcon
                color: row.leadingColor
            }
            CountryFlag {
                anchors.centerIn: parent
                visible: row.leadingIcon === ""
                countryKey: row.countryKey
                size: 28
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                color: AppTheme.onSurface
                font.pixelSize: 15
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                color: AppTheme.muted
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }
        Icon {
            objectName: "checkMark"
            visible: row.chosen
            width: 22
            height: 22
            name: "check"
            color: AppTheme.primary
        }
    }
}
