import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The subscription card's row for the present exit choice: automatic mode
// (with the detected exit country while connected) or the chosen country
// with its latency. Tapping it opens the location picker.
ItemDelegate {
    id: tile

    // Where the picker's notices appear once it has closed.
    property var snackBar

    readonly property bool automatic: Vpn.session.autoFailover
    readonly property bool connected: Vpn.session.status === VpnStatus.Connected
    readonly property string flagKey: automatic ? (connected && Vpn.session.exitNode ? Countries.countryKey(Vpn.session.exitNode) : "")
                                               : (Vpn.session.selected ? Countries.countryKey(Vpn.session.selected) : "")
    // "auto", "flag" or "globe".
    readonly property string leading: automatic ? (flagKey !== "" ? "flag" : "auto")
                                                : (Vpn.session.selected ? "flag" : "globe")
    readonly property string title: automatic ? qsTr("Авто (быстрейший)")
                                  : Vpn.session.selected ? Countries.countryDisplayName(flagKey) : qsTr("Локация")
    readonly property string subtitle: {
        if (automatic) {
            if (!connected)
                return qsTr("Сам выберет живой сервер")
            return flagKey !== "" ? qsTr("Сейчас: %1").arg(Countries.countryDisplayName(flagKey)) : qsTr("Определяем сервер…")
        }
        if (!Vpn.session.selected)
            return qsTr("Выберите сервер")
        return Vpn.probing ? qsTr("Проверка…") : Vpn.nodes.selectedPing
    }

    // Set once a frame with the tile on screen has been drawn; cleared when
    // the tile is hidden, so the probe below runs each time the tile appears
    // (after a trial, a pasted link or a payment the card shows it anew),
    // not once per window.
    property bool firstFrameSeen: false
    readonly property int nodeCount: Vpn.nodes.count
    onVisibleChanged: if (!visible) firstFrameSeen = false
    // New nodes on a tile already on screen are measured at once.
    onNodeCountChanged: if (visible && firstFrameSeen) probeSoon.restart()

    function probeIfUnmeasured() {
        if (Vpn.nodes.count > 0 && !Vpn.nodes.measured && !Vpn.probing)
            Vpn.runProbeNodes()
    }

    Timer { id: probeSoon; interval: 0; onTriggered: tile.probeIfUnmeasured() }

    function openLocationPicker() {
        const picker = pickerComponent.createObject(tile, { snackBar: tile.snackBar })
        picker.open()
        return picker
    }

    padding: 8
    hoverEnabled: true
    // Delegates take no keyboard focus by default; these rows act on a press.
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.name: qsTr("%1, %2. Сменить").arg(title).arg(subtitle)
    background: FocusRing { control: tile; radius: 12 }
    leftPadding: 16
    rightPadding: 16
    onClicked: openLocationPicker()

    // One probe once the tile has been drawn, so the latency appears
    // without the user asking.
    Connections {
        target: tile.Window.window
        enabled: !tile.firstFrameSeen && tile.visible
        function onFrameSwapped() {
            tile.firstFrameSeen = true
            tile.probeIfUnmeasured()
        }
    }

    Component { id: pickerComponent; LocationPicker {} }

    contentItem: RowLayout {
        spacing: 10
        Item {
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            Icon {
                anchors.centerIn: parent
                visible: tile.leading === "auto"
                width: 24
                height: 24
                name: "auto"
                color: AppTheme.primary
            }
            Icon {
                name: "globe"
                anchors.centerIn: parent
                visible: tile.leading === "globe"
                width: 24
                height: 24
                color: AppTheme.muted
            }
            CountryFlag {
                anchors.centerIn: parent
                visible: tile.leading === "flag"
                countryKey: tile.flagKey
                size: 28
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: tile.title
                textFormat: Text.PlainText
                color: AppTheme.onSurface
                font.pixelSize: 15
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: tile.subtitle
                textFormat: Text.PlainText
                color: AppTheme.muted
                font.pixelSize: 13
                elide: Text.ElideRight
            }
        }
        Label {
            text: qsTr("Сменить")
            color: AppTheme.primary
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Icon {
            width: 18
            height: 18
            name: "chevron"
            color: AppTheme.muted
        }
    }
}
