import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// One choice in the location picker: a flag (or a symbol), a title, a
// subtitle and a check mark when it is the current choice.
ItemDelegate {
    id: row

    property string countryKey
    property string leadingGlyph
    property color leadingColor: AppTheme.muted
    property string title
    property string subtitle
    property bool chosen: false

    padding: 10
    leftPadding: 20
    rightPadding: 20

    contentItem: RowLayout {
        spacing: 14
        Item {
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            Label {
                anchors.centerIn: parent
                visible: row.leadingGlyph !== ""
                text: row.leadingGlyph
                color: row.leadingColor
                font.pixelSize: 20
            }
            CountryFlag {
                anchors.centerIn: parent
                visible: row.leadingGlyph === ""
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
                color: AppTheme.onSurface
                font.pixelSize: 15
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: row.subtitle
                color: AppTheme.muted
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }
        Label {
            objectName: "checkMark"
            visible: row.chosen
            text: "✓"
            color: AppTheme.primary
            font.pixelSize: 20
            font.bold: true
        }
    }
}
