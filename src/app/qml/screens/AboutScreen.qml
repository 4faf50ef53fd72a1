import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// What the application is and which version runs, the way to support and
// the service's legal documents.
Page {
    id: page
    objectName: "aboutScreen"

    readonly property var legalRows: [
        { icon: "₽", title: "Тарифы и условия оплаты", path: "/tariffs" },
        { icon: "📄", title: "Публичная оферта", path: "/offer" },
        { icon: "🔏", title: "Политика конфиденциальности", path: "/privacy" },
        { icon: "↩", title: "Правила возврата", path: "/refund" },
        { icon: "🔁", title: "Рекуррентные платежи", path: "/recurrent-payments" },
        { icon: "☎", title: "Контакты", path: "/contacts" }
    ]

    // Failures of the opening are ignored.
    function _open(url) { UrlOpener.open(url) }

    background: Rectangle { color: AppTheme.background }
    header: PageBar { title: "О приложении"; page: page }

    PageScrollView {
        anchors.fill: parent

        ColumnLayout {
            width: parent.width
            spacing: 4

            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                text: "🛡"
                color: "#22D3BE"
                font.pixelSize: 64
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "Quellarion"
                color: AppTheme.onSurface
                font.pixelSize: 22
                font.bold: true
            }
            Label {
                objectName: "versionLabel"
                Layout.alignment: Qt.AlignHCenter
                text: AppInfo.versionLabel
                color: "#8DA2BD"
            }

            SectionTitle { text: "Поддержка" }
            ItemDelegate {
                objectName: "supportRow"
                Layout.fillWidth: true
                onClicked: if (page.StackView.view) page.StackView.view.push(Qt.resolvedUrl("SupportScreen.qml"))
                contentItem: RowLayout {
                    spacing: 14
                    Label { text: "🎧"; color: "#22D3BE"; font.pixelSize: 18; Layout.preferredWidth: 24; horizontalAlignment: Text.AlignHCenter }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { text: "Помощь и поддержка"; color: AppTheme.onSurface }
                        Label { text: "Решить проблему прямо в приложении"; color: AppTheme.muted; font.pixelSize: 12 }
                    }
                    Label { text: "›"; color: AppTheme.muted; font.pixelSize: 22 }
                }
            }
            ItemDelegate {
                objectName: "logRow"
                Layout.fillWidth: true
                onClicked: if (page.StackView.view) page.StackView.view.push(Qt.resolvedUrl("LogScreen.qml"))
                contentItem: RowLayout {
                    spacing: 14
                    Label { text: "📄"; color: "#22D3BE"; font.pixelSize: 18; Layout.preferredWidth: 24; horizontalAlignment: Text.AlignHCenter }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { text: "Журнал для поддержки"; color: AppTheme.onSurface }
                        Label { text: "Скопировать или сохранить для обращения"; color: AppTheme.muted; font.pixelSize: 12 }
                    }
                    Label { text: "›"; color: AppTheme.muted; font.pixelSize: 22 }
                }
            }
            ItemDelegate {
                objectName: "telegramRow"
                Layout.fillWidth: true
                onClicked: page._open(AppInfo.supportBotUrl)
                contentItem: RowLayout {
                    spacing: 14
                    Label { text: "➤"; color: "#22D3BE"; font.pixelSize: 18; Layout.preferredWidth: 24; horizontalAlignment: Text.AlignHCenter }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { text: "Telegram"; color: AppTheme.onSurface }
                        Label { text: "Чат с поддержкой в Telegram"; color: AppTheme.muted; font.pixelSize: 12 }
                    }
                }
            }
            MenuSeparator { Layout.fillWidth: true }

            SectionTitle { text: "Правовая информация" }
            Repeater {
                objectName: "legalRows"
                model: page.legalRows
                delegate: ItemDelegate {
                    required property var modelData
                    Layout.fillWidth: true
                    onClicked: page._open(AppInfo.webSiteUrl + modelData.path)
                    contentItem: RowLayout {
                        spacing: 14
                        Label { text: modelData.icon; color: AppTheme.primary; font.pixelSize: 18; Layout.preferredWidth: 24; horizontalAlignment: Text.AlignHCenter }
                        Label { Layout.fillWidth: true; text: modelData.title; color: AppTheme.onSurface }
                        Label { text: "↗"; color: AppTheme.muted; font.pixelSize: 18 }
                    }
                }
            }
            MenuSeparator { Layout.fillWidth: true }

            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: "Работает на протоколе VLESS + Reality (ядро Xray). Надёжное шифрованное соединение."
                color: AppTheme.muted
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            PurposeNotice {
                Layout.fillWidth: true
                Layout.margins: 16
            }
        }
    }
}
