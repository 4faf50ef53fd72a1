import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The first-run screen: what the service is, its permitted purpose and the
// consent that pressing "Начать" gives.
Page {
    id: page
    objectName: "promoScreen"
    signal start()

    readonly property var features: [
        { icon: "lock", label: qsTr("Шифрование") },
        { icon: "eyeOff", label: qsTr("Скрытие IP") },
        { icon: "wifiLock", label: qsTr("Защита в Wi-Fi") },
        { icon: "block", label: qsTr("Без трекеров") },
        { icon: "bolt", label: qsTr("Высокая скорость") },
        { icon: "globe", label: qsTr("Много стран") }
    ]

    // Failures of the opening are ignored: nothing to show for a legal link.
    function _open(url) { UrlOpener.open(url) }
    function openConsent() { _open(AppInfo.webSiteUrl + "/consent") }
    function openPrivacy() { _open(AppInfo.webSiteUrl + "/privacy") }

    background: Rectangle { color: AppTheme.background }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth

            ColumnLayout {
                width: parent.width
                spacing: 16

                Item { Layout.preferredHeight: 24 }
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    width: 88; height: 88; radius: 44
                    color: Qt.rgba(0.13, 0.83, 0.75, 0.15)
                    Icon { anchors.centerIn: parent; width: 46; height: 46; name: "shield"; color: "#22D3BE" }
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Quellarion"
                    color: AppTheme.onSurface
                    font.pixelSize: 28
                    font.bold: true
                }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    text: qsTr("Приватный и защищённый интернет на всех твоих устройствах")
                    horizontalAlignment: Text.AlignHCenter
                    color: AppTheme.muted
                    wrapMode: Text.Wrap
                }
                CentredFlow {
                    objectName: "featureChips"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    spacing: 8
                    Repeater {
                        model: page.features
                        delegate: Rectangle {
                            id: feature
                            required property var modelData
                            width: chip.implicitWidth + 24
                            height: 32
                            radius: 16
                            color: AppTheme.surface
                            border.color: AppTheme.outline
                            border.width: AppTheme.outlineWidth
                            Row {
                                id: chip
                                anchors.centerIn: parent
                                spacing: 6
                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 15
                                    height: 15
                                    name: feature.modelData.icon
                                    color: AppTheme.primary
                                }
                                Label {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: feature.modelData.label
                                    color: AppTheme.onSurface
                                    font.pixelSize: 12
                                }
                            }
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    implicitHeight: ruRow.implicitHeight + 24
                    radius: AppTheme.cardRadius
                    color: AppTheme.surface
                    border.width: AppTheme.outlineWidth
                    border.color: AppTheme.outline
                    RowLayout {
                        id: ruRow
                        anchors.fill: parent
                        anchors.margins: 12
                        anchors.leftMargin: 16
                        spacing: 12
                        CountryFlag { objectName: "russiaFlag"; countryKey: "🇷🇺"; size: 28 }
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("Российские сервисы — банки, Госуслуги, маркетплейсы — работают напрямую и без замедления.")
                            color: AppTheme.onSurface
                            wrapMode: Text.Wrap
                            font.pixelSize: 13
                        }
                    }
                }
                PurposeNotice {
                    compact: true
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                }
                Item { Layout.preferredHeight: 8 }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 10
            Label {
                Layout.fillWidth: true
                text: qsTr("Нажимая «Начать», вы соглашаетесь на обработку персональных данных для оказания услуги и подтверждаете, что используете сервис в законных целях.")
                horizontalAlignment: Text.AlignHCenter
                color: AppTheme.muted
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                LinkButton {
                    objectName: "consentLink"
                    text: qsTr("Согласие на обработку ПДн")
                    onClicked: page.openConsent()
                }
                Label { anchors.verticalCenter: parent.verticalCenter; text: "·"; color: AppTheme.muted; font.pixelSize: 11 }
                LinkButton {
                    objectName: "privacyLink"
                    text: qsTr("Политика конфиденциальности")
                    onClicked: page.openPrivacy()
                }
            }
            PrimaryButton {
                objectName: "startButton"
                Layout.fillWidth: true
                text: qsTr("Начать")
                onClicked: page.start()
            }
        }
    }
}
