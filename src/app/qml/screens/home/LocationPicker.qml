import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The sheet for choosing where the tunnel exits: automatic mode or one
// country, each country with its best measured latency. Everything is bound
// to the controller, so latencies and "Проверка…" update in place while the
// sheet is open. Destroys itself once closed.
BottomSheet {
    id: sheet

    property var vpn: Vpn
    // The calling screen's snack bar: notices outlive the sheet.
    property var snackBar

    readonly property var countries: Countries.groupByCountry(vpn.links)

    // A country holds every node with its key, so the selected node is one
    // of its nodes when it is among the subscription's nodes with that key.
    function isChosen(country) {
        if (vpn.autoFailover || !vpn.selected)
            return false
        const uri = vpn.selected.uri
        return Countries.countryKey(vpn.selected) === country.countryKey
               && vpn.links.some(link => link.uri === uri)
    }

    function chooseCountry(country) {
        const wasConnected = vpn.status === 2
        vpn.runSelectLocation(Countries.bestVariant(vpn.probeResults, country).uri)
        close()
        if (wasConnected && snackBar)
            snackBar.show("Переключаю на " + Countries.countryDisplayName(country.countryKey) + " — переподключаюсь…")
    }

    function chooseAutomatic() {
        const wasConnected = vpn.status === 2
        vpn.runSetAutoFailover(true)
        vpn.runProbeNodes()
        close()
        if (wasConnected && snackBar)
            snackBar.show("Переключаю на авто-выбор — переподключаюсь…", 4000)
    }

    onAboutToShow: {
        if (!vpn.probing && vpn.probeResults.length === 0)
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
        model: sheet.countries

        header: ColumnLayout {
            width: list.width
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
                    busyIndicator: sheet.vpn.probing
                    text: "Проверить"
                    enabled: !sheet.vpn.probing
                    onClicked: sheet.vpn.runProbeNodes()
                }
            }

            PickerRow {
                objectName: "automaticRow"
                Layout.fillWidth: true
                title: "Авто (быстрейший)"
                subtitle: "Сам выберет живой сервер и переключит при обрыве"
                chosen: sheet.vpn.autoFailover
                leadingIcon: "auto"
                leadingColor: sheet.vpn.autoFailover ? AppTheme.primary : AppTheme.muted
                onClicked: sheet.chooseAutomatic()
            }

            Divider {
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }
        }

        delegate: PickerRow {
            required property var modelData
            width: list.width
            countryKey: modelData.countryKey
            title: Countries.countryDisplayName(modelData.countryKey)
            subtitle: Countries.countryPing(sheet.vpn.probeResults, sheet.vpn.probing, modelData)
            chosen: sheet.isChosen(modelData)
            onClicked: sheet.chooseCountry(modelData)
        }

        footer: Item { width: list.width; height: 16 }
    }
}
