import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// A settings row: icon, title, subtitle and a switch. `toggledTo` carries
// the user's new value; the owner decides what `on` shows.
ItemDelegate {
    id: row

    property string symbol
    property string title
    property string subtitle
    property bool on: false
    signal toggledTo(bool value)

    onClicked: toggledTo(!on)

    contentItem: RowLayout {
        spacing: 14
        // A fixed column, so titles line up whatever the symbol's width.
        Label {
            Layout.preferredWidth: 28
            Layout.alignment: Qt.AlignTop
            horizontalAlignment: Text.AlignHCenter
            text: row.symbol
            font.pixelSize: 20
            color: AppTheme.primary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { Layout.fillWidth: true; text: row.title; color: AppTheme.onSurface; wrapMode: Text.Wrap }
            Label { Layout.fillWidth: true; text: row.subtitle; color: AppTheme.muted; font.pixelSize: 12; wrapMode: Text.Wrap }
        }
        ToggleSwitch {
            objectName: "switch"
            checked: row.on
            // The row owns the value: a press reports the wish and the
            // binding shows what the owner decided.
            onToggled: { const wanted = checked; checked = Qt.binding(() => row.on); row.toggledTo(wanted) }
        }
    }
}
