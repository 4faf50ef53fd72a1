import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The client's switches; each change is stored (and re-applied to a running
// tunnel where it matters) at once.
Page {
    id: page
    objectName: "settingsScreen"

    property bool _killSwitch: false
    property bool _ruRouting: true
    property bool _autostart: false
    property bool _autoConnect: false

    // For a screen opened from this one that closes with a notice.
    function showNotice(text, milliseconds) { snackBar.show(text, milliseconds) }

    // A switch whose change could not be stored goes back, with the reason.
    function _storeOrRevert(operation, revert) {
        Pending.then(operation, () => {}, problem => {
            revert()
            snackBar.show(problem)
        })
    }

    function _onRuRouting(value) {
        _ruRouting = value
        const wasConnected = Vpn.session.status === VpnStatus.Connected
        snackBar.show(wasConnected ? qsTr("Применяю настройки — переподключаюсь…") : qsTr("Применится при подключении"), 2000)
        _storeOrRevert(store.runSetRuDomainRouting(value), () => page._ruRouting = !value)
        if (wasConnected) Vpn.session.runReapplyLiveTunnel()
    }

    // The switch ends on the system's real state, also when it refused;
    // a refusal with a reason says it.
    function _onAutostart(value) {
        _autostart = value
        Pending.then(AutostartSetting.runSetEnabled(value), v => page._autostart = v, problem => {
            page._autostart = !value
            snackBar.show(problem)
        })
    }

    function _onAutoConnect(value) {
        _autoConnect = value
        _storeOrRevert(store.runSetAutoConnectOnLaunch(value), () => page._autoConnect = !value)
    }

    function _onKillSwitch(value) {
        if (!value) {
            _applyKillSwitch(false)
            return
        }
        killSwitchDialog.open()
    }

    function _applyKillSwitch(value) {
        _killSwitch = value
        _storeOrRevert(Vpn.session.runSetKillSwitch(value), () => page._killSwitch = !value)
    }

    Component.onCompleted: {
        Pending.then(store.runKillSwitch(), v => page._killSwitch = v)
        Pending.then(store.runRuDomainRouting(), v => page._ruRouting = v)
        Pending.then(store.runAutoConnectOnLaunch(), v => page._autoConnect = v)
        Pending.then(AutostartSetting.runIsEnabled(), v => page._autostart = v)
    }

    SettingsBridge { id: store }

    background: Rectangle { color: AppTheme.background }
    header: PageBar { title: qsTr("Настройки"); page: page }

    PageScrollView {
        anchors.fill: parent

        ColumnLayout {
            width: parent.width
            spacing: 0

            SectionTitle { text: qsTr("Подключение") }
            SwitchRow {
                objectName: "autoFailoverRow"
                Layout.fillWidth: true
                iconName: "auto"
                title: qsTr("Автовыбор сервера")
                subtitle: qsTr("Подключаться к самому быстрому доступному серверу и автоматически переключаться при обрыве")
                on: Vpn.session.autoFailover
                onToggledTo: value => Vpn.session.runSetAutoFailover(value)
            }
            SwitchRow {
                objectName: "ruRoutingRow"
                Layout.fillWidth: true
                flagKey: "🇷🇺"
                title: qsTr("Российские сайты мимо VPN")
                subtitle: qsTr("Банки, госуслуги и другие РФ-сайты открываются напрямую (быстрее и без лишнего перенаправления)")
                on: page._ruRouting
                onToggledTo: value => page._onRuRouting(value)
            }
            SwitchRow {
                objectName: "autostartRow"
                Layout.fillWidth: true
                iconName: "login"
                title: qsTr("Запускать при входе в систему")
                subtitle: qsTr("Quellarion откроется автоматически после входа в Windows")
                on: page._autostart
                onToggledTo: value => page._onAutostart(value)
            }
            SwitchRow {
                objectName: "autoConnectRow"
                Layout.fillWidth: true
                iconName: "play"
                title: qsTr("Подключаться при запуске")
                subtitle: qsTr("Сразу поднимать VPN при открытии приложения (нужна активная подписка)")
                on: page._autoConnect
                onToggledTo: value => page._onAutoConnect(value)
            }
            SwitchRow {
                objectName: "killSwitchRow"
                Layout.fillWidth: true
                iconName: "shield"
                title: qsTr("Kill Switch")
                subtitle: qsTr("Блокировать интернет вне VPN на уровне фаервола (включается при подключении)")
                on: page._killSwitch
                onToggledTo: value => page._onKillSwitch(value)
            }

            Divider { Layout.topMargin: 8; Layout.bottomMargin: 4 }
            SectionTitle { text: qsTr("Аккаунт") }
            ListRow {
                objectName: "recoveryEntry"
                Layout.fillWidth: true
                iconName: "key"
                title: qsTr("Код доступа / восстановление")
                subtitle: qsTr("Перенести подписку на другое устройство")
                trailingIcon: "chevron"
                onClicked: Navigator.open(page, "RecoveryScreen.qml")
            }
            Item { Layout.preferredHeight: 16 }
        }
    }

    AppDialog {
        id: killSwitchDialog
        objectName: "killSwitchDialog"
        title: qsTr("Включить Kill Switch?")
        text: qsTr("Пока VPN подключён, весь трафик мимо туннеля будет блокироваться фаерволом Windows — при обрыве интернет не «утечёт» напрямую. Блокировка снимается автоматически при отключении VPN.")
        cancelText: qsTr("Отмена")
        confirmText: qsTr("Включить")
        onAccepted: page._applyKillSwitch(true)
    }

    SnackBar { id: snackBar; objectName: "snackBar" }
}
