import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// A settings row: icon, title, subtitle and a switch. `toggledTo` carries
// the user's new value; the owner decides what `on` shows.
ItemDelegate {
    id: row

    property string iconName
    // A country's flag instead of the icon, when set.
    property string flagKey
    property string title
    property string subtitle
    property bool on: false
    signal toggledTo(bool value)

    onClicked: toggledTo(!on)
    hoverEnabled: true
    // Delegates take no keyboard focus by default; these rows act on a press.
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: on
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onToggleAction: toggledTo(!on)
    // The row is one stop for Tab; Space presses it and so flips the switch.
    background: FocusRing { control: row; radius: 0 }

    contentItem: RowLayout {
        spacing: 14
        // A fixed column, so titles line up whatever the picture's width.
        Item {
            Layout.preferredWidth: 28
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignTop
            Icon {
                anchors.centerIn: parent
                visible: row.flagKey === ""
                width: 22
                height: 22
                name: row.iconName
                color: AppTheme.muted
            }
            CountryFlag {
                anchors.centerIn: parent
                visible: row.flagKey !== ""
                countryKey: row.flagKey
                size: 24
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label { Layout.fillWidth: true; text: row.title; color: AppTheme.onSurface; wrapMode: Text.Wrap }
            Label { Layout.fillWidth: true; text: row.subtitle; color: AppTheme.muted; font.pixelSize: 12; wrapMode: Text.Wrap }
        }
        ToggleSwitch {
            objectName: "switch"
            insideRow: true
            focusPolicy: Qt.NoFocus
            checked: row.on
            // The row owns the value: a press reports the wish and the
            // binding shows what the owner decided.
            onToggled: { const wanted = checked; checked = Qt.binding(() => row.on); row.toggledTo(wanted) }
        }
    }
}
