import QtQuick
import QtQuick.Controls
import QtTest
import Quellarion
import QuellarionTest

TestCase {
    id: testCase
    name: "Settings"
    when: windowShown
    width: 420
    height: 760

    Component { id: settingsComponent; SettingsScreen { anchors.fill: parent } }

    // The controller follows the tunnel from its start on.
    function initTestCase() {
        Harness.initController()
    }

    function cleanup() {
        Harness.failStorage(false)
    }

    function test_freshInstallShowsRuRoutingOnOthersOff() {
        const page = createTemporaryObject(settingsComponent, testCase)
        tryCompare(page, "_ruRouting", true)
        compare(page._killSwitch, false)
        compare(page._autoConnect, false)
        compare(page._autostart, false)
    }

    function test_killSwitchCancelLeavesItOff() {
        const page = createTemporaryObject(settingsComponent, testCase)
        findChild(page, "killSwitchRow").toggledTo(true)
        const dialog = findChild(page, "killSwitchDialog")
        tryCompare(dialog, "opened", true)
        compare(page._killSwitch, false)
        dialog.reject()
        tryCompare(dialog, "visible", false)
        compare(page._killSwitch, false)
    }

    function test_killSwitchConfirmTurnsItOnAndOffWithoutQuestion() {
        const page = createTemporaryObject(settingsComponent, testCase)
        findChild(page, "killSwitchRow").toggledTo(true)
        const dialog = findChild(page, "killSwitchDialog")
        tryCompare(dialog, "opened", true)
        dialog.accept()
        compare(page._killSwitch, true)
        tryCompare(dialog, "visible", false)
        findChild(page, "killSwitchRow").toggledTo(false)
        compare(page._killSwitch, false)
        verify(!dialog.visible)
    }

    function test_ruRoutingNotice_data() {
        return [
            { status: 0, text: "Применится при подключении" },
            { status: 2, text: "Применяю настройки — переподключаюсь…" }
        ]
    }
    function test_ruRoutingNotice(data) {
        Harness.reportStatus(data.status)
        tryCompare(Vpn.session, "status", data.status)
        const page = createTemporaryObject(settingsComponent, testCase)
        findChild(page, "ruRoutingRow").toggledTo(false)
        compare(page._ruRouting, false)
        const bar = findChild(page, "snackBar")
        compare(bar.text, data.text)
        findChild(page, "ruRoutingRow").toggledTo(true)
        Harness.reportStatus(0)
        tryCompare(Vpn.session, "status", 0)
    }

    function test_aChangeThatCannotBeStoredGoesBackWithTheReason_data() {
        return [
            { tag: "ru routing", row: "ruRoutingRow", property: "_ruRouting", from: true },
            { tag: "connect at launch", row: "autoConnectRow", property: "_autoConnect", from: false }
        ]
    }
    function test_aChangeThatCannotBeStoredGoesBackWithTheReason(data) {
        const page = createTemporaryObject(settingsComponent, testCase)
        tryCompare(page, data.property, data.from)
        Harness.failStorage(true)
        findChild(page, data.row).toggledTo(!data.from)
        tryCompare(page, data.property, data.from)
        compare(findChild(page, "snackBar").text, "Не удалось сохранить настройки: disk full")
    }

    function test_autostart_data() {
        return [
            { refuses: false, shown: true },
            { refuses: true, shown: false }
        ]
    }
    function test_autostart(data) {
        Harness.simulateAutostart(data.refuses)
        const page = createTemporaryObject(settingsComponent, testCase)
        findChild(page, "autostartRow").toggledTo(true)
        tryCompare(page, "_autostart", data.shown)
    }
}
