import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The main screen: connection status and speeds, the power button, the
// latest error, and the subscription card. It keeps no state of its own;
// everything is bound to the controller.
Page {
    id: page
    objectName: "homeScreen"

    function selectMenu(value) {
        if (value === "refresh")
            Vpn.runRefresh()
        else if (value === "paste")
            Navigator.open(page, "OnboardingScreen.qml")
        else if (value === "reset")
            resetDialog.open()
    }

    // What a press of the power button does now.
    readonly property string powerAction: PowerRules.action(Vpn.session.phase, Vpn.session.trafficBlocked)

    background: Rectangle {
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.background }
            GradientStop { position: 1; color: "#070D18" }
        }
    }

    header: ToolBar {
        background: Item {}
        implicitHeight: 56
        // The title is centred on the bar, whatever the actions' width.
        Label {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 2 * (actions.width + 8))
            text: "Quellarion"
            color: AppTheme.onSurface
            font.pixelSize: AppTheme.appBarTitleSize
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            IconButton {
                objectName: "settingsAction"
                iconName: "settings"
                tip: qsTr("Настройки")
                onClicked: Navigator.open(page, "SettingsScreen.qml")
            }
            IconButton {
                objectName: "aboutAction"
                iconName: "info"
                tip: qsTr("О приложении")
                onClicked: Navigator.open(page, "AboutScreen.qml")
            }
            IconButton {
                objectName: "menuAction"
                iconName: "more"
                tip: qsTr("Меню")
                onClicked: menu.open()

                Menu {
                    id: menu
                    objectName: "homeMenu"
                    y: parent.height
                    // The style's own background is a shader effect that
                    // software rendering leaves out.
                    background: Rectangle {
                        implicitWidth: 220
                        radius: 12
                        color: AppTheme.surface
                        border.width: AppTheme.outlineWidth
                        border.color: AppTheme.outline
                    }
                    MenuItem { text: qsTr("Обновить"); onTriggered: page.selectMenu("refresh") }
                    MenuItem { text: qsTr("Вставить ссылку"); onTriggered: page.selectMenu("paste") }
                    MenuItem { text: qsTr("Сбросить аккаунт"); onTriggered: page.selectMenu("reset") }
                }
            }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, body.implicitHeight + 16)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: body
            x: 16
            y: 8
            width: parent.width - 32
            height: Math.max(implicitHeight, flick.height - 16)
            spacing: 0

            Item { Layout.fillHeight: true; Layout.minimumHeight: 4 }

            StatusLabel {
                objectName: "statusLabel"
                Layout.alignment: Qt.AlignHCenter
                status: Vpn.session.status
            }
            StatsRow {
                id: statsRow
                objectName: "statsRow"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 12
                visible: Vpn.session.status === VpnStatus.Connected
                stats: Vpn.session.stats
            }
            PowerButton {
                objectName: "powerButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 40
                Layout.preferredWidth: 220
                Layout.preferredHeight: 220
                // While the stats row shows, the glow ends short of it: the
                // software renderer redraws all of the glow whenever a change
                // touches its box, and the speeds change every second.
                haloRoom: statsRow.visible ? Layout.topMargin - 2 : Infinity
                status: Vpn.session.status
                busy: Vpn.session.busy
                working: Vpn.session.busy || Vpn.session.status === VpnStatus.Connecting
                         || Vpn.session.status === VpnStatus.Disconnecting
                action: page.powerAction
                subscriptionActive: Vpn.subscriptionActive
                onTapped: Vpn.session.runPress()
            }
            ErrorBlock {
                objectName: "errorBlock"
                Layout.fillWidth: true
                Layout.topMargin: 24
                visible: Vpn.error !== ""
                text: Vpn.error
                busy: Vpn.session.busy
                // While the client switches nodes on its own the text says
                // what it does; there is nothing to retry.
                canRetry: Vpn.session.status !== VpnStatus.Connecting
                onRetry: Vpn.runRetry()
            }

            Item { Layout.fillHeight: true; Layout.minimumHeight: 16 }

            SubscriptionCard {
                id: card
                objectName: "subscriptionCard"
                Layout.fillWidth: true
                snackBar: snackBar
                onOpenPlans: Navigator.open(page, "PlansScreen.qml")
                onOpenOnboarding: Navigator.open(page, "OnboardingScreen.qml")
                onDeleteRequested: deleteDialog.open()
                onCancelAutopayRequested: cancelAutopayDialog.open()
            }
        }
    }

    AppDialog {
        id: resetDialog
        objectName: "resetDialog"
        title: qsTr("Сбросить аккаунт?")
        text: qsTr("Будут удалены текущая подписка и привязка устройства. Приложение заведёт новый анонимный аккаунт. Действие необратимо.")
        cancelText: qsTr("Отмена")
        confirmText: qsTr("Сбросить")
        destructive: true
        onAccepted: Vpn.runResetAccount()
    }
    AppDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        title: qsTr("Удалить подписку?")
        text: qsTr("Текущий ключ доступа будет удалён с устройства, VPN отключится. Аккаунт сохранится — доступ можно вернуть, оформив подписку заново или вставив сохранённую ссылку.")
        cancelText: qsTr("Отмена")
        confirmText: qsTr("Удалить")
        destructive: true
        onAccepted: Vpn.runDeleteSubscription()
    }
    AppDialog {
        id: cancelAutopayDialog
        objectName: "cancelAutopayDialog"
        title: qsTr("Отключить автопродление?")
        text: qsTr("Автоматическое продление подписки будет отключено. Доступ сохранится до конца уже оплаченного периода — списаний больше не будет.")
        cancelText: qsTr("Отмена")
        confirmText: qsTr("Отключить")
        onAccepted: card.cancelAutopay()
    }

    SnackBar {
        id: snackBar
        objectName: "snackBar"
    }
}
