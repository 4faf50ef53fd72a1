import QtQuick
import QtQuick.Controls
import QtTest
import Quellarion
import QuellarionTest

// The home screen against a controller double: what it shows for each
// controller state and which operations its controls call.
TestCase {
    id: testCase
    name: "HomeScreen"
    when: windowShown
    visible: true
    width: 420
    height: 760

    // Fakes live as long as the test case: a screen being torn down must
    // never see its controller vanish first, as it never does in the app.
    Component { id: fakeComponent; FakeVpn {} }
    Component { id: screenComponent; HomeScreen { anchors.fill: parent } }
    Component { id: cardComponent; SubscriptionCard { width: 380 } }
    Component { id: snackComponent; SnackBar {} }

    readonly property string germany: "vless://id@127.0.0.1:9?security=tls#🇩🇪 Germany"
    readonly property string germanyCf: "vless://id@127.0.0.2:9?security=tls#🇩🇪 Germany CF"
    readonly property string finland: "vless://id@127.0.0.3:9?security=tls#Finland"

    function makeScreen(state) {
        const vpn = fakeComponent.createObject(testCase, state || {})
        const screen = createTemporaryObject(screenComponent, testCase, { vpn: vpn })
        waitForRendering(screen)
        return { vpn: vpn, screen: screen }
    }

    function child(screen, name) {
        const item = findChild(screen, name)
        verify(item, name)
        return item
    }

    function test_statusLabel_data() {
        return [
            { tag: "disconnected", status: 0, text: "Отключено", color: "#8da2bd" },
            { tag: "connecting", status: 1, text: "Подключение…", color: "#fbbf24" },
            { tag: "connected", status: 2, text: "Подключено", color: "#34d399" },
            { tag: "disconnecting", status: 3, text: "Отключение…", color: "#fbbf24" },
            { tag: "error", status: 4, text: "Ошибка", color: "#f87171" },
        ]
    }
    function test_statusLabel(data) {
        const home = makeScreen({ status: data.status })
        const label = child(home.screen, "statusLabel")
        compare(label.text, data.text)
        compare(String(label.color), data.color)
        compare(child(home.screen, "statusText").text, data.text)
    }

    function test_powerButton_data() {
        return [
            { tag: "no subscription", sub: false, status: 0, busy: false, color: "#8da2bd", ring: false, halo: 0, enabled: false, label: "Подключить VPN" },
            { tag: "no subscription, busy", sub: false, status: 1, busy: true, color: "#8da2bd", ring: true, halo: 0, enabled: false, label: "Подключить VPN" },
            { tag: "disconnected", sub: true, status: 0, busy: false, color: "#22d3be", ring: false, halo: 0.16, enabled: true, label: "Подключить VPN" },
            { tag: "connecting, busy", sub: true, status: 1, busy: true, color: "#fbbf24", ring: true, halo: -1, enabled: false, label: "Подключить VPN" },
            { tag: "connected", sub: true, status: 2, busy: false, color: "#34d399", ring: false, halo: 0.42, enabled: true, label: "Отключить VPN" },
            { tag: "connected, busy", sub: true, status: 2, busy: true, color: "#34d399", ring: true, halo: -1, enabled: false, label: "Отключить VPN" },
            { tag: "error", sub: true, status: 4, busy: false, color: "#22d3be", ring: false, halo: 0.16, enabled: true, label: "Подключить VPN" },
        ]
    }
    function test_powerButton(data) {
        const home = makeScreen({ subscriptionActive: data.sub, status: data.status, busy: data.busy })
        const button = child(home.screen, "powerButton")
        compare(String(button.color), data.color)
        compare(button.ringVisible, data.ring)
        compare(button.enabled, data.enabled)
        compare(button.accessibleName, data.label)
        compare(button.haloVisible, data.sub)
        if (data.halo >= 0) {
            compare(button.haloOpacity, data.halo)
        } else {
            // Busy: the halo breathes between 0.20 and 0.46.
            verify(button.haloOpacity >= 0.20 && button.haloOpacity <= 0.46)
            tryVerify(() => button.pulse > 0.05, 2000)
        }
        mouseClick(button)
        compare(home.vpn.calls.length, data.enabled ? 1 : 0)
    }

    function test_tapPerStatus_data() {
        return [
            { tag: "disconnected", status: 0, calls: ["connect"] },
            { tag: "connecting", status: 1, calls: [] },
            { tag: "connected", status: 2, calls: ["disconnect"] },
            { tag: "disconnecting", status: 3, calls: ["connect"] },
            { tag: "error", status: 4, calls: ["connect"] },
        ]
    }
    function test_tapPerStatus(data) {
        const home = makeScreen({ status: data.status })
        mouseClick(child(home.screen, "powerButton"))
        compare(home.vpn.calls, data.calls)
    }

    function test_pulseStopsWhenNoLongerBusy() {
        const home = makeScreen({ status: 1, busy: true })
        const button = child(home.screen, "powerButton")
        tryVerify(() => button.pulse > 0.05, 2000)
        home.vpn.busy = false
        compare(button.pulse, 0)
        compare(button.haloOpacity, 0.16)
    }

    function test_pressScalesTheButton() {
        const home = makeScreen()
        const button = child(home.screen, "powerButton")
        mousePress(button)
        tryCompare(button, "scale", 0.93)
        mouseRelease(button)
        tryCompare(button, "scale", 1)
    }

    function test_statsRowOnlyWhileConnected_data() {
        return [0, 1, 2, 3, 4].map(status => ({ tag: "status " + status, status: status, shown: status === 2 }))
    }
    function test_statsRowOnlyWhileConnected(data) {
        const home = makeScreen({ status: data.status, stats: { upSpeed: 1572864, downSpeed: 1023, duration: "00:01:05" } })
        const row = child(home.screen, "statsRow")
        compare(row.visible, data.shown)
        compare(row.downText, " 1023 Б/с")
        compare(row.upText, " 1.5 МБ/с")
        compare(row.durationText, " 00:01:05")
    }

    // A narrower value keeps the row in place; a wider one makes room.
    function test_statsRowHoldsStillWhileValuesShrink() {
        const home = makeScreen({ status: 2, stats: { upSpeed: 0, downSpeed: 1023, duration: "00:00:01" } })
        const row = child(home.screen, "statsRow")
        const down = child(row, "downStat")
        const wide = down.width
        const x = row.x
        home.vpn.stats = { upSpeed: 0, downSpeed: 5, duration: "00:00:02" }
        waitForRendering(row)
        compare(down.width, wide)
        compare(row.x, x)
        home.vpn.stats = { upSpeed: 0, downSpeed: 1048575000, duration: "00:00:03" }
        waitForRendering(row)
        verify(down.width > wide)
    }

    function test_errorBlock() {
        const home = makeScreen()
        const block = child(home.screen, "errorBlock")
        verify(!block.visible)
        home.vpn.error = "Сервер не отвечает"
        verify(block.visible)
        compare(block.text, "Сервер не отвечает")
        const retry = child(block, "retryButton")
        compare(retry.text, "Повторить")
        home.vpn.busy = true
        verify(!retry.enabled)
        home.vpn.busy = false
        mouseClick(retry)
        compare(home.vpn.calls, ["retry"])
        // A text shown while connecting (the client switching nodes) has no retry.
        home.vpn.status = 1
        verify(block.visible)
        verify(!retry.visible)
    }

    function test_cardForms_data() {
        return [
            { tag: "no subscription", sub: false, autoRenew: false, expires: new Date(NaN), subtitle: "" },
            { tag: "no expiry", sub: true, autoRenew: false, expires: new Date(NaN), subtitle: "Локаций: 2" },
            { tag: "expiry and renewal", sub: true, autoRenew: true, expires: new Date(2025, 2, 7, 18, 30), subtitle: "До 2025-03-07 · локаций: 2" },
        ]
    }
    function test_cardForms(data) {
        const links = [Harness.link(germany), Harness.link(germanyCf), Harness.link(finland)]
        const home = makeScreen({ subscriptionActive: data.sub, autoRenew: data.autoRenew, expiresAt: data.expires, links: links })
        const card = child(home.screen, "subscriptionCard")
        compare(child(card, "activeForm").visible, data.sub)
        compare(child(card, "inactiveForm").visible, !data.sub)
        if (data.sub) {
            compare(child(card, "subscriptionRow").subtitle, data.subtitle)
            compare(child(card, "renewalRow").visible, data.autoRenew)
        } else {
            compare(child(card, "buyButton").text, "Оформить доступ")
            compare(child(card, "haveLinkButton").text, "У меня есть ссылка")
        }
    }

    function test_menu_data() {
        return [
            { tag: "refresh", value: "refresh", calls: ["refresh"], dialog: "" },
            { tag: "reset", value: "reset", calls: [], dialog: "resetDialog" },
        ]
    }
    function test_menu(data) {
        const home = makeScreen()
        home.screen.selectMenu(data.value)
        compare(home.vpn.calls, data.calls)
        if (data.dialog !== "")
            tryCompare(child(home.screen, data.dialog), "opened", true)
    }

    function test_dialogs_data() {
        return [
            { tag: "reset, confirmed", open: s => s.selectMenu("reset"), dialog: "resetDialog", title: "Сбросить аккаунт?", confirm: "Сбросить", accept: true, calls: ["resetAccount"] },
            { tag: "reset, cancelled", open: s => s.selectMenu("reset"), dialog: "resetDialog", title: "Сбросить аккаунт?", confirm: "Сбросить", accept: false, calls: [] },
            { tag: "delete, confirmed", open: s => mouseClick(findChild(s, "deleteRow")), dialog: "deleteDialog", title: "Удалить подписку?", confirm: "Удалить", accept: true, calls: ["deleteSubscription"] },
            { tag: "delete, cancelled", open: s => mouseClick(findChild(s, "deleteRow")), dialog: "deleteDialog", title: "Удалить подписку?", confirm: "Удалить", accept: false, calls: [] },
            { tag: "renewal, confirmed", open: s => mouseClick(findChild(s, "cancelAutopayButton")), dialog: "cancelAutopayDialog", title: "Отключить автопродление?", confirm: "Отключить", accept: true, calls: ["cancelAutopay"] },
            { tag: "renewal, cancelled", open: s => mouseClick(findChild(s, "cancelAutopayButton")), dialog: "cancelAutopayDialog", title: "Отключить автопродление?", confirm: "Отключить", accept: false, calls: [] },
        ]
    }
    function test_dialogs(data) {
        const home = makeScreen({ autoRenew: true })
        const dialog = child(home.screen, data.dialog)
        data.open(home.screen)
        tryCompare(dialog, "opened", true)
        compare(dialog.title, data.title)
        compare(dialog.confirmText, data.confirm)
        compare(dialog.cancelText, "Отмена")
        if (data.accept)
            dialog.accept()
        else
            dialog.reject()
        tryCompare(dialog, "visible", false)
        compare(home.vpn.calls, data.calls)
    }

    function test_cancelAutopayNotice_data() {
        return [
            { tag: "cancelled", result: true, text: "Автопродление отключено" },
            { tag: "failed", result: false, text: "Не удалось отключить — попробуйте позже" },
        ]
    }
    function test_cancelAutopayNotice(data) {
        const home = makeScreen({ autoRenew: true })
        const dialog = child(home.screen, "cancelAutopayDialog")
        dialog.open()
        dialog.accept()
        // Another page on top leaves the card in the interface.
        home.screen.visible = false
        home.vpn.finish("cancelAutopay", data.result)
        const snack = child(home.screen, "snackBar")
        tryCompare(snack, "opened", true)
        compare(snack.text, data.text)
    }

    function test_noNoticeOnceTheCardIsGone() {
        const vpn = fakeComponent.createObject(testCase, { autoRenew: true })
        const snack = createTemporaryObject(snackComponent, testCase)
        const card = createTemporaryObject(cardComponent, testCase, { vpn: vpn, snackBar: snack })
        card.cancelAutopay()
        verify(vpn.pending["cancelAutopay"] !== undefined)
        card.destroy()
        wait(0)
        vpn.finish("cancelAutopay", true)
        wait(50)
        verify(!snack.opened)
        verify(!snack.visible)
    }
}
