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
        { icon: "🔒", label: "Шифрование" },
        { icon: "🙈", label: "Скрытие IP" },
        { icon: "📶", label: "Защита в Wi-Fi" },
        { icon: "⛔", label: "Без трекеров" },
        { icon: "⚡", label: "Высокая скорость" },
        { icon: "🌍", label: "Много стран" }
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
                    Label { anchors.centerIn: parent; text: "🛡"; color: "#22D3BE"; font.pixelSize: 44 }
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
                    text: "Приватный и защищённый интернет на всех твоих устройствах"
                    horizontalAlignment: Text.AlignHCenter
                    color: AppTheme.muted
                    wrapMode: Text.Wrap
                }
                Flow {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    spacing: 8
                    Repeater {
                        model: page.features
                        delegate: Rectangle {
                            required property var modelData
                            width: chip.implicitWidth + 20
                            height: 32
                            radius: 16
                            color: AppTheme.surface
                            border.color: AppTheme.outline
                            Label {
                                id: chip
                                anchors.centerIn: parent
                                text: modelData.icon + " " + modelData.label
                                color: AppTheme.onSurface
                                font.pixelSize: 12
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
                    RowLayout {
                        id: ruRow
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 10
                        Label { text: "🇷🇺"; font.pixelSize: 22 }
                        Label {
                            Layout.fillWidth: true
                            text: "Российские сервисы — банки, Госуслуги, маркетплейсы — работают напрямую и без замедления."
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
                text: "Нажимая «Начать», вы соглашаетесь на обработку персональных данных для оказания услуги и подтверждаете, что используете сервис в законных целях."
                horizontalAlignment: Text.AlignHCenter
                color: AppTheme.muted
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Label {
                    objectName: "consentLink"
                    text: "Согласие на обработку ПДн"
                    color: AppTheme.primary
                    font.pixelSize: 11
                    font.underline: true
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: page.openConsent() }
                }
                Label { text: "·"; color: AppTheme.muted; font.pixelSize: 11 }
                Label {
                    objectName: "privacyLink"
                    text: "Политика конфиденциальности"
                    color: AppTheme.primary
                    font.pixelSize: 11
                    font.underline: true
                    MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: page.openPrivacy() }
                }
            }
            PrimaryButton {
                objectName: "startButton"
                Layout.fillWidth: true
                text: "Начать"
                onClicked: page.start()
            }
        }
    }
}
