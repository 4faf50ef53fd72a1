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
        { icon: "ruble", title: qsTr("Тарифы и условия оплаты"), path: "/tariffs" },
        { icon: "document", title: qsTr("Публичная оферта"), path: "/offer" },
        { icon: "shieldLock", title: qsTr("Политика конфиденциальности"), path: "/privacy" },
        { icon: "undo", title: qsTr("Правила возврата"), path: "/refund" },
        { icon: "repeat", title: qsTr("Рекуррентные платежи"), path: "/recurrent-payments" },
        { icon: "phone", title: qsTr("Контакты"), path: "/contacts" }
    ]

    background: Rectangle { color: AppTheme.background }
    header: PageBar { title: qsTr("О приложении"); page: page }

    PageScrollView {
        anchors.fill: parent

        ColumnLayout {
            width: parent.width
            spacing: 4

            Icon {
                objectName: "aboutShield"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                Layout.preferredWidth: 64
                Layout.preferredHeight: 64
                name: "shield"
                color: "#22D3BE"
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

            SectionTitle { text: qsTr("Поддержка") }
            ListRow {
                objectName: "supportRow"
                Layout.fillWidth: true
                iconName: "support"
                iconColor: "#22D3BE"
                title: qsTr("Помощь и поддержка")
                subtitle: qsTr("Решить проблему прямо в приложении")
                trailingIcon: "chevron"
                onClicked: Navigator.open(page, "SupportScreen.qml")
            }
            ListRow {
                objectName: "logRow"
                Layout.fillWidth: true
                iconName: "document"
                iconColor: "#22D3BE"
                title: qsTr("Журнал для поддержки")
                subtitle: qsTr("Скопировать или сохранить для обращения")
                trailingIcon: "chevron"
                onClicked: Navigator.open(page, "LogScreen.qml")
            }
            ListRow {
                objectName: "telegramRow"
                Layout.fillWidth: true
                iconName: "send"
                iconColor: "#22D3BE"
                title: "Telegram"
                subtitle: qsTr("Чат с поддержкой в Telegram")
                // Failures of the opening are ignored.
                onClicked: UrlOpener.open(AppInfo.supportBotUrl)
            }
            Divider { Layout.topMargin: 8; Layout.bottomMargin: 4 }

            SectionTitle { text: qsTr("Правовая информация") }
            Repeater {
                objectName: "legalRows"
                model: page.legalRows
                delegate: ListRow {
                    required property var modelData
                    Layout.fillWidth: true
                    iconName: modelData.icon
                    title: modelData.title
                    trailingIcon: "openNew"
                    onClicked: UrlOpener.open(AppInfo.webSiteUrl + modelData.path)
                }
            }
            Divider { Layout.topMargin: 8; Layout.bottomMargin: 4 }

            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: qsTr("Работает на протоколе VLESS + Reality (ядро Xray). Надёжное шифрованное соединение.")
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
