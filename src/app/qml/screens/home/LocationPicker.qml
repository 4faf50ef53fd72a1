import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The sheet for choosing where the tunnel exits: automatic mode or one
// country, each country with its best measured latency. The rows come from
// the controller's location model, so latencies and "Проверка…" update in
// place while the sheet is open. Destroys itself once closed.
BottomSheet {
    id: sheet

    property var vpn: Vpn
    // The calling screen's snack bar: notices outlive the sheet.
    property var snackBar

    function chooseCountry(uri, title) {
        const wasConnected = vpn.status === VpnStatus.Connected
        vpn.runSelectLocation(uri)
        close()
        if (wasConnected && snackBar)
            snackBar.show("Переключаю на " + title + " — переподключаюсь…")
    }

    function chooseAutomatic() {
        const wasConnected = vpn.status === VpnStatus.Connected
        vpn.runSetAutoFailover(true)
        vpn.runProbeNodes()
        close()
        if (wasConnected && snackBar)
            snackBar.show("Переключаю на авто-выбор — переподключаюсь…", 4000)
    }

    onAboutToShow: {
        if (!vpn.probing && !vpn.nodes.measured)
            vpn.runProbeNodes()
    }
    onClosed: destroy()

    contentItem: ListView {
        id: list
        objectName: "countryList"
        implicitHeight: contentHeight
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        model: sheet.vpn.locations

        header: ColumnLayout {
            width: list.width // qmllint disable unqualified
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 8
                Layout.topMargin: 8
                Label {
                    Layout.fillWidth: true
                    text: "Локация"
                    color: AppTheme.onSurface
                    font.pixelSize: 18
                    font.bold: true
                }
                GlyphButton {
                    objectName: "probeButton"
                    look: "flat"
                    iconName: "speed"
                    busyIndicator: sheet.vpn.probing // qmllint disable unqualified
                    text: "Проверить"
                    enabled: !sheet.vpn.probing // qmllint disable unqualified
                    onClicked: sheet.vpn.runProbeNodes() // qmllint disable unqualified
                }
            }
        }

        // Rows are updated in place, so a delegate lives as long as its row.
        delegate: PickerRow {
            required property bool automatic
            required property string uri
            required countryKey
            required title
            required subtitle
            required chosen
            objectName: automatic ? "automaticRow" : ""
            width: ListView.view.width
            leadingIcon: automatic ? "auto" : ""
            leadingColor: chosen ? AppTheme.primary : AppTheme.muted
            onClicked: automatic ? sheet.chooseAutomatic() : sheet.chooseCountry(uri, title) // qmllint disable unqualified

            Divider {
                visible: parent.automatic
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 16
                anchors.rightMargin: 16
            }
        }

        footer: Item { height: 16 }
    }
}
