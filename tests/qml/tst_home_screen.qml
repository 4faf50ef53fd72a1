import QtQuick
import QtQuick.Controls
import QtTest
import Quellarion
import QuellarionTest

// The home screen over the controller: what it shows for each of the
// controller's states and what its controls ask of the tunnel and the backend.
TestCase {
    id: testCase
    name: "HomeScreen"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component { id: screenComponent; HomeScreen { anchors.fill: parent } }
    Component { id: cardComponent; SubscriptionCard { width: 380 } }
    Component { id: snackComponent; SnackBar {} }
    Component { id: buttonComponent; PowerButton { width: 220; height: 220 } }
    Component { id: errorComponent; ErrorBlock { width: 380; text: "Сервер не отвечает" } }

    function cleanup() {
        Harness.resetController()
    }

    // A subscription of one German node, or of the nodes named.
    function subscribe(names, expiresAt, autoRenew) {
        const lines = (names || ["🇩🇪 Germany"]).map((name, i) => Harness.nodeLine(i + 1, name, true))
        Harness.subscribe(lines, expiresAt || new Date(NaN), !!autoRenew)
    }

    function makeScreen() {
        const screen = createTemporaryObject(screenComponent, testCase)
        waitForRendering(screen)
        return screen
    }

    function child(item, name) {
        const found = findChild(item, name)
        verify(found, name)
        return found
    }

    // The status as the engine reports it; connected comes from a real connect.
    function enterStatus(status) {
        if (status === VpnStatus.Connected)
            Vpn.session.runConnect()
        else if (status !== VpnStatus.Disconnected)
            Harness.reportStatus(status)
        tryCompare(Vpn.session, "status", status)
        tryCompare(Vpn.session, "busy", false)
    }

    // Collects the controller's calls until `expected` many came, then a
    // moment longer.
    function expectCalls(expected) {
        let seen = []
        tryVerify(() => { seen = seen.concat(Harness.takeCalls()); return seen.length >= expected.length }, 5000)
        wait(100)
        compare(seen.concat(Harness.takeCalls()), expected)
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
        subscribe()
        enterStatus(data.status)
        const screen = makeScreen()
        const label = child(screen, "statusLabel")
        compare(label.text, data.text)
        compare(String(label.color), data.color)
        compare(child(screen, "statusText").text, data.text)
    }

    function test_powerButton_data() {
        return [
            { tag: "no subscription", sub: false, status: 0, busy: false, color: "#8da2bd", ring: false, halo: 0, enabled: false, label: "Подключить VPN" },
            { tag: "no subscription, busy", sub: false, status: 1, busy: true, color: "#8da2bd", ring: true, halo: 0, enabled: false, label: "Подключить VPN" },
            { tag: "disconnected", sub: true, status: 0, busy: false, color: "#22d3be", ring: false, halo: 0.16, enabled: true, label: "Подключить VPN" },
            { tag: "busy with an account operation", sub: true, status: 0, busy: true, color: "#fbbf24", ring: true, halo: -1, enabled: false, label: "Подключить VPN" },
            // A start, a retry loop or a re-apply runs: a press stops it.
            { tag: "connecting, busy", sub: true, status: 1, busy: true, action: "disconnect", color: "#fbbf24", ring: true, halo: -1, enabled: true, label: "Отключить VPN" },
            { tag: "retrying", sub: true, status: 1, busy: false, working: true, action: "disconnect", color: "#fbbf24", ring: true, halo: -1, enabled: true, label: "Отключить VPN" },
            { tag: "connected", sub: true, status: 2, busy: false, color: "#34d399", ring: false, halo: 0.42, enabled: true, label: "Отключить VPN" },
            { tag: "connected, busy", sub: true, status: 2, busy: true, color: "#34d399", ring: true, halo: -1, enabled: true, label: "Отключить VPN" },
            { tag: "stopping", sub: true, status: 3, busy: true, action: "none", color: "#fbbf24", ring: true, halo: -1, enabled: false, label: "Подключить VPN" },
            { tag: "error", sub: true, status: 4, busy: false, color: "#22d3be", ring: false, halo: 0.16, enabled: true, label: "Подключить VPN" },
            // A stop the client decided left the kill switch's block: a press lifts it.
            { tag: "error, block held", sub: true, status: 4, busy: false, action: "disconnect", color: "#fbbf24", ring: false, halo: 0.16, enabled: true, label: "Отключить VPN" },
            { tag: "block held, no subscription", sub: false, status: 4, busy: false, action: "disconnect", color: "#8da2bd", ring: false, halo: 0, enabled: true, label: "Отключить VPN" },
        ]
    }
    function test_powerButton(data) {
        const properties = { subscriptionActive: data.sub, status: data.status, busy: data.busy }
        if (data.action !== undefined) properties.action = data.action
        if (data.working !== undefined) properties.working = data.working
        const button = createTemporaryObject(buttonComponent, testCase, properties)
        let taps = 0
        button.tapped.connect(() => ++taps)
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
        compare(taps, data.enabled ? 1 : 0)
    }

    // The screen's button shows the controller's state as it is reached.
    function test_powerButtonFollowsTheController_data() {
        return [
            { tag: "no subscription", nodes: [], starts: 2, color: "#8da2bd", ring: false, enabled: false },
            { tag: "connecting, busy", starts: 1, status: 1, color: "#fbbf24", ring: true, enabled: true },
            { tag: "connected", starts: 2, status: 2, color: "#34d399", ring: false, enabled: true },
            { tag: "failed", starts: 4, status: 4, color: "#22d3be", ring: false, enabled: true },
        ]
    }
    function test_powerButtonFollowsTheController(data) {
        subscribe(data.nodes)
        const button = child(makeScreen(), "powerButton")
        Harness.startsEndIn(data.starts)
        if (data.status !== undefined) {
            Vpn.session.runConnect()
            tryCompare(Vpn.session, "status", data.status, 5000)
            tryCompare(Vpn.session, "busy", data.ring)
        }
        compare(String(button.color), data.color)
        compare(button.ringVisible, data.ring)
        compare(button.enabled, data.enabled)
        // A start left open is confirmed before the next test.
        if (data.starts === 1) {
            Harness.reportStatus(VpnStatus.Connected)
            tryCompare(Vpn.session, "busy", false)
        }
    }

    function test_tapPerStatus_data() {
        return [
            { tag: "disconnected", status: 0, calls: ["connect"], after: 2 },
            // Whatever runs, a press stops it; nothing while a stop runs.
            { tag: "connecting", status: 1, calls: ["disconnect"], after: 0 },
            { tag: "connected", status: 2, calls: ["disconnect"], after: 0 },
            { tag: "disconnecting", status: 3, calls: [], after: 3 },
            { tag: "error", status: 4, calls: ["connect"], after: 2 },
        ]
    }
    function test_tapPerStatus(data) {
        subscribe()
        enterStatus(data.status)
        const screen = makeScreen()
        Harness.takeCalls()
        mouseClick(child(screen, "powerButton"))
        tryCompare(Vpn.session, "status", data.after)
        expectCalls(data.calls)
    }

    function test_pulseStopsWhenNoLongerBusy() {
        subscribe()
        const button = child(makeScreen(), "powerButton")
        Harness.startsEndIn(1)
        Vpn.session.runConnect()
        tryCompare(Vpn.session, "busy", true)
        tryVerify(() => button.pulse > 0.05, 2000)
        Harness.reportStatus(VpnStatus.Connected)
        tryCompare(Vpn.session, "busy", false)
        compare(button.pulse, 0)
        compare(button.haloOpacity, 0.42)
    }

    function test_pressScalesTheButton() {
        subscribe()
        const button = child(makeScreen(), "powerButton")
        mousePress(button)
        tryCompare(button, "scale", 0.93)
        mouseRelease(button)
        tryCompare(button, "scale", 1)
    }

    function test_statsRowOnlyWhileConnected_data() {
        return [0, 1, 2, 3, 4].map(status => ({ tag: "status " + status, status: status, shown: status === 2 }))
    }
    function test_statsRowOnlyWhileConnected(data) {
        subscribe()
        enterStatus(data.status)
        const row = child(makeScreen(), "statsRow")
        Harness.reportStats(1572864, 1023, "00:01:05")
        compare(row.visible, data.shown)
        if (data.shown) {
            tryCompare(row, "downText", " 1023 Б/с")
            compare(row.upText, " 1.5 МБ/с")
            compare(row.durationText, " 00:01:05")
        }
    }

    // The speeds change every second. The software renderer redraws a
    // whole Shape whose box such a change touches, so the glow's box must
    // end above the row however wide the glow breathes.
    function test_glowStaysClearOfTheStatsRow() {
        subscribe()
        enterStatus(VpnStatus.Connected)
        const screen = makeScreen()
        const button = child(screen, "powerButton")
        const halo = child(screen, "halo")
        const row = child(screen, "statsRow")
        for (const pulse of [0, 1]) {
            button.pulse = pulse
            const rowBottom = row.mapToItem(screen, 0, row.height).y
            verify(halo.mapToItem(screen, 0, 0).y > rowBottom, "pulse " + pulse)
            verify(halo.width > button.width + 2 * 30, "the glow still shows at pulse " + pulse)
        }
    }

    // A narrower value keeps the row in place; a wider one makes room.
    function test_statsRowHoldsStillWhileValuesShrink() {
        subscribe()
        enterStatus(VpnStatus.Connected)
        const row = child(makeScreen(), "statsRow")
        const down = child(row, "downStat")
        Harness.reportStats(0, 1023, "00:00:01")
        waitForRendering(row)
        const wide = down.width
        const x = row.x
        Harness.reportStats(0, 5, "00:00:02")
        waitForRendering(row)
        compare(row.downText, " 5 Б/с")
        compare(down.width, wide)
        compare(row.x, x)
        Harness.reportStats(0, 1048575000, "00:00:03")
        waitForRendering(row)
        verify(down.width > wide)
    }

    function test_errorBlock() {
        subscribe()
        const screen = makeScreen()
        const block = child(screen, "errorBlock")
        verify(!block.visible)
        Harness.startsEndIn(4)
        Vpn.session.runConnect()
        tryVerify(() => block.visible, 5000)
        compare(block.text, "Не удалось подключиться. Проверь интернет и попробуй ещё раз.")
        const retry = child(block, "retryButton")
        compare(retry.text, "Повторить")
        verify(retry.enabled)
        Harness.takeCalls()
        mouseClick(retry)
        // The retry starts the controller anew: the account and the
        // subscription are fetched again and the error goes.
        tryVerify(() => !block.visible)
        expectCalls(["GET /api/account/subscription", "GET /sub/"])
        // A text shown while connecting (the client switching nodes) has no retry.
        Vpn.session.runConnect()
        tryVerify(() => block.visible, 5000)
        Harness.reportStatus(VpnStatus.Connecting)
        tryCompare(Vpn.session, "status", VpnStatus.Connecting)
        verify(block.visible)
        verify(!retry.visible)
    }

    // While an operation runs there is nothing to retry yet.
    function test_errorBlockRetryWaitsWhileBusy() {
        const block = createTemporaryObject(errorComponent, testCase, { busy: true })
        const retry = child(block, "retryButton")
        verify(!retry.enabled)
        block.busy = false
        verify(retry.enabled)
    }

    function test_cardForms_data() {
        const nodes = ["🇩🇪 Germany", "🇩🇪 Germany CF", "Finland"]
        return [
            { tag: "no subscription", nodes: [], sub: false, autoRenew: false, expires: new Date(NaN), subtitle: "" },
            { tag: "no expiry", nodes: nodes, sub: true, autoRenew: false, expires: new Date(NaN), subtitle: "Локаций: 2" },
            { tag: "expiry and renewal", nodes: nodes, sub: true, autoRenew: true, expires: new Date(2025, 2, 7, 18, 30), subtitle: "До 2025-03-07 · локаций: 2" },
        ]
    }
    function test_cardForms(data) {
        subscribe(data.nodes, data.expires, data.autoRenew)
        const card = child(makeScreen(), "subscriptionCard")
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
            { tag: "refresh", value: "refresh", calls: ["GET /sub/"], dialog: "" },
            { tag: "reset", value: "reset", calls: [], dialog: "resetDialog" },
        ]
    }
    function test_menu(data) {
        subscribe()
        const screen = makeScreen()
        Harness.takeCalls()
        screen.selectMenu(data.value)
        expectCalls(data.calls)
        if (data.dialog !== "")
            tryCompare(child(screen, data.dialog), "opened", true)
    }

    function test_dialogs_data() {
        return [
            { tag: "reset, confirmed", open: s => s.selectMenu("reset"), dialog: "resetDialog", title: "Сбросить аккаунт?", confirm: "Сбросить", accept: true, calls: ["POST /api/account/register", "GET /sub/"] },
            { tag: "reset, cancelled", open: s => s.selectMenu("reset"), dialog: "resetDialog", title: "Сбросить аккаунт?", confirm: "Сбросить", accept: false, calls: [], active: true, autoRenew: true },
            { tag: "delete, confirmed", open: s => mouseClick(findChild(s, "deleteRow")), dialog: "deleteDialog", title: "Удалить подписку?", confirm: "Удалить", accept: true, calls: [], active: false, autoRenew: true },
            { tag: "delete, cancelled", open: s => mouseClick(findChild(s, "deleteRow")), dialog: "deleteDialog", title: "Удалить подписку?", confirm: "Удалить", accept: false, calls: [], active: true, autoRenew: true },
            { tag: "renewal, confirmed", open: s => mouseClick(findChild(s, "cancelAutopayButton")), dialog: "cancelAutopayDialog", title: "Отключить автопродление?", confirm: "Отключить", accept: true, calls: ["POST /api/account/autopay/cancel"], active: true, autoRenew: false },
            { tag: "renewal, cancelled", open: s => mouseClick(findChild(s, "cancelAutopayButton")), dialog: "cancelAutopayDialog", title: "Отключить автопродление?", confirm: "Отключить", accept: false, calls: [], active: true, autoRenew: true },
        ]
    }
    function test_dialogs(data) {
        subscribe(undefined, undefined, true)
        const screen = makeScreen()
        const dialog = child(screen, data.dialog)
        Harness.takeCalls()
        data.open(screen)
        tryCompare(dialog, "opened", true)
        compare(dialog.title, data.title)
        compare(dialog.confirmText, data.confirm)
        compare(dialog.cancelText, "Отмена")
        if (data.accept)
            dialog.accept()
        else
            dialog.reject()
        tryCompare(dialog, "visible", false)
        expectCalls(data.calls)
        tryCompare(Vpn.session, "busy", false)
        if (data.active !== undefined) {
            compare(Vpn.subscriptionActive, data.active)
            compare(Vpn.autoRenew, data.autoRenew)
        }
    }

    function test_cancelAutopayNotice_data() {
        return [
            { tag: "cancelled", status: 200, text: "Автопродление отключено" },
            { tag: "failed", status: 500, text: "Не удалось отключить — попробуйте позже" },
        ]
    }
    function test_cancelAutopayNotice(data) {
        subscribe(undefined, undefined, true)
        Harness.answerWith("POST", "/api/account/autopay/cancel", {}, 0, data.status)
        const screen = makeScreen()
        const dialog = child(screen, "cancelAutopayDialog")
        dialog.open()
        dialog.accept()
        verify(Vpn.session.busy)
        // Another page on top leaves the card in the interface.
        screen.visible = false
        const snack = child(screen, "snackBar")
        tryCompare(snack, "opened", true)
        compare(snack.text, data.text)
    }

    function test_noNoticeOnceTheCardIsGone() {
        subscribe(undefined, undefined, true)
        const snack = createTemporaryObject(snackComponent, testCase)
        const card = createTemporaryObject(cardComponent, testCase, { snackBar: snack })
        card.cancelAutopay()
        verify(Vpn.session.busy)
        card.destroy()
        wait(0)
        tryCompare(Vpn.session, "busy", false)
        compare(Vpn.autoRenew, false)
        wait(50)
        verify(!snack.opened)
        verify(!snack.visible)
    }
}
