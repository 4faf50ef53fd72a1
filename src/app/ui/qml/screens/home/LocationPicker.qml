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

    // The calling screen's snack bar: notices outlive the sheet.
    property var snackBar

    function chooseCountry(uri, title) {
        const wasConnected = Vpn.session.status === VpnStatus.Connected
        Vpn.session.runSelectLocation(uri)
        close()
        if (wasConnected && snackBar)
            snackBar.show(qsTr("Переключаю на %1 — переподключаюсь…").arg(title))
    }

    function chooseAutomatic() {
        const wasConnected = Vpn.session.status === VpnStatus.Connected
        Vpn.session.runSetAutoFailover(true)
        Vpn.runProbeNodes()
        close()
        if (wasConnected && snackBar)
            snackBar.show(qsTr("Переключаю на авто-выбор — переподключаюсь…"), 4000)
    }

    onAboutToShow: {
        if (!Vpn.probing && !Vpn.nodes.measured)
            Vpn.runProbeNodes()
    }
    onClosed: destroy()

    contentItem: ListView {
        id: list
        objectName: "countryList"
        implicitHeight: contentHeight
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        model: Vpn.locations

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
                    text: qsTr("Локация")
                    color: AppTheme.onSurface
                    font.pixelSize: 18
                    font.bold: true
                }
                GlyphButton {
                    objectName: "probeButton"
                    look: "flat"
                    iconName: "speed"
                    busyIndicator: Vpn.probing
                    text: qsTr("Проверить")
                    enabled: !Vpn.probing
                    onClicked: Vpn.runProbeNodes()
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
