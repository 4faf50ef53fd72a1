import QtQuick
import QtQuick.Controls
import QtTest
import Quellarion
import QuellarionTest

// The current-location tile and the picker sheet over the controller, its
// nodes on loopback measured by the real probe.
TestCase {
    id: testCase
    name: "LocationPicker"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component { id: tileComponent; CurrentLocationTile { width: 380 } }
    Component { id: snackComponent; SnackBar {} }

    // Latency probes the controller started since the test began.
    property int probeStarts: 0
    Connections {
        target: Vpn
        function onProbingChanged() {
            if (Vpn.probing)
                ++testCase.probeStarts
        }
    }

    readonly property var measuredText: /^\d+ мс$/

    function init() {
        probeStarts = 0
    }

    function cleanup() {
        Harness.resetController()
    }

    // German, Dutch and German CF nodes of their own; those named in `silent`
    // do not answer the probe.
    function makeNodes(silent) {
        const answers = name => !(silent || []).includes(name)
        return {
            germany: Harness.nodeLine(1, "🇩🇪 Germany", answers("germany")),
            netherlands: Harness.nodeLine(2, "🇳🇱 Netherlands", answers("netherlands")),
            germanyCf: Harness.nodeLine(3, "🇩🇪 Germany CF", answers("germanyCf")),
        }
    }

    function subscribe(lines) {
        Harness.subscribe(lines, new Date(NaN), false)
    }

    // Runs a probe to its end.
    function measure() {
        Vpn.runProbeNodes()
        tryCompare(Vpn, "probing", false, 10000)
        verify(Vpn.nodes.measured)
    }

    // The tile over a subscription of `lines` (by default the three nodes),
    // measured unless told otherwise.
    function makeTile(n, options) {
        const opts = options || {}
        subscribe(opts.lines || [n.germany, n.netherlands, n.germanyCf])
        if (!opts.unmeasured)
            measure()
        const snack = createTemporaryObject(snackComponent, testCase)
        const tile = createTemporaryObject(tileComponent, testCase, { snackBar: snack })
        probeStarts = 0
        return { tile: tile, snack: snack }
    }

    function openPicker(t) {
        const sheet = t.tile.openLocationPicker()
        tryCompare(sheet, "opened", true)
        return sheet
    }

    // The country rows, after the automatic row.
    function rows(sheet) {
        const list = sheet.contentItem
        const out = []
        for (let i = 1; i < list.count; ++i)
            out.push(list.itemAtIndex(i))
        return out
    }

    function select(line) {
        Vpn.session.runSelectLocation(line)
        tryCompare(Vpn.session, "autoFailover", false)
    }

    function connectTunnel() {
        Vpn.session.runConnect()
        tryCompare(Vpn.session, "status", VpnStatus.Connected)
        tryCompare(Vpn.session, "busy", false)
        Harness.takeCalls()
    }

    function test_tileForms_data() {
        return [
            { tag: "auto, disconnected", leading: "auto", title: "Авто (быстрейший)", subtitle: "Сам выберет живой сервер" },
            { tag: "auto, connected, exit unknown", connected: true, leading: "auto", title: "Авто (быстрейший)", subtitle: "Определяем сервер…" },
            { tag: "auto, connected, exit known", connected: true, exit: "127.0.0.2", leading: "flag", title: "Авто (быстрейший)", subtitle: "Сейчас: Netherlands" },
            { tag: "manual, nothing chosen", manual: true, leading: "globe", title: "Локация", subtitle: "Выберите сервер" },
            { tag: "manual, probing", selected: "germany", probing: true, leading: "flag", title: "Germany", subtitle: "Проверка…" },
            { tag: "manual, measured", selected: "germany", leading: "flag", title: "Germany", subtitle: measuredText },
            { tag: "manual, unreachable", selected: "germany", silent: ["germany"], leading: "flag", title: "Germany", subtitle: "Недоступен" },
            { tag: "manual, not measured", selected: "germany", measuredBefore: true, leading: "flag", title: "Germany", subtitle: "Пинг не измерен" },
        ]
    }
    function test_tileForms(data) {
        const n = makeNodes(data.silent)
        if (data.measuredBefore) {
            // Only the Dutch node was there to measure.
            subscribe([n.netherlands])
            measure()
        }
        const t = makeTile(n, { lines: [n.germany, n.netherlands], unmeasured: data.measuredBefore })
        if (data.manual) {
            Vpn.session.runSetAutoFailover(false)
            tryCompare(Vpn.session, "autoFailover", false)
        }
        if (data.selected)
            select(n[data.selected])
        Harness.exitThrough(data.exit || "")
        if (data.connected)
            connectTunnel()
        if (data.exit)
            tryCompare(t.tile, "subtitle", data.subtitle, 5000)
        if (data.probing)
            Vpn.runProbeNodes()
        compare(t.tile.leading, data.leading)
        compare(t.tile.title, data.title)
        if (data.subtitle instanceof RegExp)
            verify(data.subtitle.test(t.tile.subtitle), t.tile.subtitle)
        else
            compare(t.tile.subtitle, data.subtitle)
        tryCompare(Vpn, "probing", false, 10000)
    }

    // Node names come from the subscription: markup in one is shown as
    // typed, never followed to fetch a picture from outside the tunnel.
    function test_markupInANodeNameFetchesNothing() {
        const n = makeNodes()
        const name = "<img src=\"" + Harness.trapUrl("/pixel.png") + "\"><b>Trap</b>"
        const trap = Harness.nodeLine(4, encodeURIComponent(name), true)
        const t = makeTile(n, { lines: [trap, n.germany] })
        select(trap)
        compare(t.tile.title, name)
        const sheet = openPicker(t)
        compare(rows(sheet)[0].title, name)
        t.snack.show(name, 3000)
        wait(300)
        compare(Harness.trapConnections(), 0)
        sheet.close()
    }

    function test_probeAfterFirstFrame_data() {
        return [
            { tag: "nothing measured", nodes: true, measured: false, probing: false, probes: 1 },
            { tag: "results held", nodes: true, measured: true, probing: false, probes: 0 },
            { tag: "already probing", nodes: true, measured: false, probing: true, probes: 1 },
            { tag: "no nodes", nodes: false, measured: false, probing: false, probes: 0 },
        ]
    }
    function test_probeAfterFirstFrame(data) {
        const n = makeNodes()
        subscribe(data.nodes ? [n.germany] : [])
        if (data.measured)
            measure()
        if (data.probing)
            Vpn.runProbeNodes()
        probeStarts = data.probing ? 1 : 0
        const tile = createTemporaryObject(tileComponent, testCase)
        tryVerify(() => tile.firstFrameSeen, 2000)
        wait(50)
        compare(probeStarts, data.probes)
        tryCompare(Vpn, "probing", false, 10000)
    }

    // The card shows the tile anew after a trial, a pasted link or a
    // payment: each appearance with nodes and nothing measured probes.
    function test_probeWhenTheTileAppearsAgain() {
        const n = makeNodes()
        const t = makeTile(n, { lines: [], unmeasured: true })
        tryVerify(() => t.tile.firstFrameSeen, 2000)
        t.tile.visible = false
        subscribe([n.germany])
        compare(Vpn.nodes.count, 1)
        wait(50)
        compare(probeStarts, 0)
        t.tile.visible = true
        tryCompare(testCase, "probeStarts", 1, 2000)
        tryCompare(Vpn, "probing", false, 10000)
    }

    function test_probeWhenNodesArriveWhileShown() {
        const n = makeNodes()
        const t = makeTile(n, { lines: [], unmeasured: true })
        tryVerify(() => t.tile.firstFrameSeen, 2000)
        compare(probeStarts, 0)
        subscribe([n.germany, n.netherlands])
        tryCompare(testCase, "probeStarts", 1, 2000)
        tryCompare(Vpn, "probing", false, 10000)
    }

    function test_countriesInFirstSeenOrderWithTheirLatency() {
        const n = makeNodes(["germany", "netherlands"])
        const t = makeTile(n)
        tryVerify(() => t.tile.firstFrameSeen, 2000)
        const sheet = openPicker(t)
        compare(probeStarts, 0)   // results are held: no probe on opening
        const list = rows(sheet)
        compare(list.map(r => r.title), ["Germany", "Netherlands"])
        // Germany shows its best node, the one that answered.
        verify(measuredText.test(list[0].subtitle), list[0].subtitle)
        compare(list[1].subtitle, "Недоступна")
        compare(list.map(r => r.countryKey), ["🇩🇪 Germany", "🇳🇱 Netherlands"])
        sheet.close()
    }

    function test_probingShowsEverywhereAndDisablesTheButton() {
        const n = makeNodes()
        const t = makeTile(n)
        select(n.germany)
        const sheet = openPicker(t)
        const probe = findChild(sheet.contentItem, "probeButton")
        verify(probe.enabled)
        mouseClick(probe)
        compare(probeStarts, 1)
        tryCompare(Vpn, "probing", false, 10000)
        // A probe shows at once, before any answer can have come.
        Vpn.runProbeNodes()
        compare(rows(sheet).map(r => r.subtitle), ["Проверка…", "Проверка…"])
        compare(t.tile.subtitle, "Проверка…")
        verify(!probe.enabled)
        verify(probe.busyIndicator)
        tryCompare(Vpn, "probing", false, 10000)
        verify(measuredText.test(rows(sheet)[0].subtitle), rows(sheet)[0].subtitle)
        verify(probe.enabled)
        sheet.close()
    }

    function test_openingWithoutResultsProbes() {
        const n = makeNodes()
        const t = makeTile(n, { lines: [n.germany] })
        tryVerify(() => t.tile.firstFrameSeen, 2000)
        Vpn.runProbeNodes()
        const sheet = openPicker(t)
        compare(probeStarts, 1)   // the probe under way is not started again
        sheet.close()
        tryCompare(Vpn, "probing", false, 10000)
        // Another node in its place, nothing of it measured; as many nodes
        // as before, so the tile leaves it to the sheet.
        subscribe([Harness.nodeLine(4, "🇫🇮 Finland", true)])
        verify(!Vpn.nodes.measured)
        compare(probeStarts, 1)
        const again = openPicker(t)
        compare(probeStarts, 2)
        again.close()
        tryCompare(Vpn, "probing", false, 10000)
    }

    function test_checkMarks_data() {
        return [
            { tag: "manual", auto: false, checks: [true, false], autoCheck: false },
            { tag: "automatic", auto: true, checks: [false, false], autoCheck: true },
        ]
    }
    function test_checkMarks(data) {
        const n = makeNodes()
        const t = makeTile(n)
        select(n.germanyCf)
        if (data.auto) {
            Vpn.session.runSetAutoFailover(true)
            tryCompare(Vpn.session, "autoFailover", true)
        }
        const sheet = openPicker(t)
        compare(rows(sheet).map(r => r.chosen), data.checks)
        compare(findChild(sheet.contentItem, "automaticRow").chosen, data.autoCheck)
        sheet.close()
    }

    function test_chooseCountry_data() {
        return [
            { tag: "disconnected", connected: false, notice: "" },
            { tag: "connected", connected: true, notice: "Переключаю на Germany — переподключаюсь…" },
        ]
    }
    function test_chooseCountry(data) {
        // Of the German nodes only the first answers: it is Germany's best.
        const n = makeNodes(["germanyCf"])
        const t = makeTile(n)
        if (data.connected)
            connectTunnel()
        const sheet = openPicker(t)
        mouseClick(rows(sheet)[0])
        tryCompare(Vpn.session, "autoFailover", false)
        compare(Vpn.session.selected.uri, n.germany)
        tryVerify(() => !sheet.visible)   // closed, and then destroyed
        compare(t.snack.visible, data.notice !== "")
        if (data.notice !== "")
            compare(t.snack.text, data.notice)
        // Connected, the tunnel moves to the chosen node.
        let calls = []
        if (data.connected)
            tryVerify(() => (calls = calls.concat(Harness.takeCalls())).includes("connect"), 5000)
        tryCompare(Vpn.session, "status", data.connected ? VpnStatus.Connected : VpnStatus.Disconnected, 5000)
        tryCompare(Vpn.session, "busy", false)
    }

    function test_chooseUnreachableCountryTakesItsFirstNode() {
        const n = makeNodes(["germany", "germanyCf"])
        const t = makeTile(n)
        const sheet = openPicker(t)
        compare(rows(sheet)[0].subtitle, "Недоступна")
        mouseClick(rows(sheet)[0])
        tryCompare(Vpn.session, "autoFailover", false)
        compare(Vpn.session.selected.uri, n.germany)
    }

    function test_chooseAutomatic_data() {
        return [
            { tag: "disconnected", connected: false, notice: "" },
            { tag: "connected", connected: true, notice: "Переключаю на авто-выбор — переподключаюсь…" },
        ]
    }
    function test_chooseAutomatic(data) {
        const n = makeNodes()
        const t = makeTile(n)
        select(n.germany)
        if (data.connected)
            connectTunnel()
        const sheet = openPicker(t)
        mouseClick(findChild(sheet.contentItem, "automaticRow"))
        tryCompare(Vpn.session, "autoFailover", true)
        tryVerify(() => !Vpn.session.selected)
        compare(probeStarts, 1)
        tryVerify(() => !sheet.visible)   // closed, and then destroyed
        compare(t.snack.visible, data.notice !== "")
        if (data.notice !== "")
            compare(t.snack.text, data.notice)
        tryCompare(Vpn, "probing", false, 10000)
        tryCompare(Vpn.session, "busy", false)
    }

    function test_selectedPingThroughTheNodes() {
        const n = makeNodes()
        const t = makeTile(n)
        select(n.germany)
        verify(measuredText.test(t.tile.subtitle), t.tile.subtitle)
        // Another subscription: the old measurements are none of its nodes'.
        // Hidden, the tile does not measure them.
        t.tile.visible = false
        const other = Harness.nodeLine(4, "🇩🇪 Germany 2", true)
        subscribe([other])
        select(other)
        compare(t.tile.subtitle, "Пинг не измерен")
        tryCompare(Vpn, "probing", false, 10000)
    }

    // New results and a new choice change the rows in place: the delegates
    // stay the same objects while the picker is open.
    function test_rowsUpdateInPlace() {
        const n = makeNodes(["netherlands"])
        const t = makeTile(n)
        const sheet = openPicker(t)
        const before = rows(sheet)
        const automatic = findChild(sheet.contentItem, "automaticRow")
        compare(before.map(r => r.subtitle)[1], "Недоступна")
        measure()
        select(n.netherlands)
        const after = rows(sheet)
        verify(after[0] === before[0] && after[1] === before[1])
        verify(findChild(sheet.contentItem, "automaticRow") === automatic)
        verify(measuredText.test(after[0].subtitle), after[0].subtitle)
        compare(after.map(r => r.chosen), [false, true])
        compare(automatic.chosen, false)
        sheet.close()
    }
}
