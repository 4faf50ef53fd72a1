import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The subscription card's row for the present exit choice: automatic mode
// (with the detected exit country while connected) or the chosen country
// with its latency. Tapping it opens the location picker.
ItemDelegate {
    id: tile

    property var vpn: Vpn
    // Where the picker's notices appear once it has closed.
    property var snackBar

    readonly property bool automatic: vpn.autoFailover
    readonly property bool connected: vpn.status === VpnStatus.connected
    readonly property string flagKey: automatic ? (connected && vpn.exitNode ? Countries.countryKey(vpn.exitNode) : "")
                                               : (vpn.selected ? Countries.countryKey(vpn.selected) : "")
    // "auto", "flag" or "globe".
    readonly property string leading: automatic ? (flagKey !== "" ? "flag" : "auto")
                                                : (vpn.selected ? "flag" : "globe")
    readonly property string title: automatic ? "Авто (быстрейший)"
                                  : vpn.selected ? Countries.countryDisplayName(flagKey) : "Локация"
    readonly property string subtitle: {
        if (automatic) {
            if (!connected)
                return "Сам выберет живой сервер"
            return flagKey !== "" ? "Сейчас: " + Countries.countryDisplayName(flagKey) : "Определяем сервер…"
        }
        if (!vpn.selected)
            return "Выберите сервер"
        return vpn.probing ? "Проверка…" : Countries.selectedPing(vpn.probeResults, vpn.selected)
    }

    property bool firstFrameSeen: false

    function openLocationPicker() {
        const picker = pickerComponent.createObject(tile,
                                                    { vpn: tile.vpn, snackBar: tile.snackBar })
        picker.open()
        return picker
    }

    padding: 8
    leftPadding: 16
    rightPadding: 16
    onClicked: openLocationPicker()

    // One probe once the tile has been drawn, so the latency appears
    // without the user asking.
    Connections {
        target: tile.Window.window
        enabled: !tile.firstFrameSeen
        function onFrameSwapped() {
            tile.firstFrameSeen = true
            if (tile.vpn.links.length > 0 && tile.vpn.probeResults.length === 0 && !tile.vpn.probing)
                tile.vpn.runProbeNodes()
        }
    }

    Component { id: pickerComponent; LocationPicker {} }

    contentItem: RowLayout {
        spacing: 10
        Item {
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
            Label {
                anchors.centerIn: parent
                visible: tile.leading === "auto"
                text: "Ⓐ"
                color: AppTheme.primary
                font.pixelSize: 20
            }
            GlobeIcon {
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
                color: AppTheme.onSurface
                font.pixelSize: 15
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: tile.subtitle
                color: AppTheme.muted
                font.pixelSize: 13
                elide: Text.ElideRight
            }
        }
        Label {
            text: "Сменить"
            color: AppTheme.primary
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Label {
            text: "›"
            color: AppTheme.muted
            font.pixelSize: 22
        }
    }
}
