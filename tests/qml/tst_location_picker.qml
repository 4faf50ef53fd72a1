import QtQuick
import QtQuick.Controls
import QtTest
import Quellarion
import QuellarionTest

// The current-location tile and the picker sheet against a controller
// double.
TestCase {
    id: testCase
    name: "LocationPicker"
    when: windowShown
    visible: true
    width: 420
    height: 760

    // Fakes live as long as the test case: a screen being torn down must
    // never see its controller vanish first, as it never does in the app.
    Component { id: fakeComponent; FakeVpn {} }
    Component { id: tileComponent; CurrentLocationTile { width: 380 } }
    Component { id: snackComponent; SnackBar {} }

    readonly property var germany: Harness.link("vless://id@127.0.0.1:9?security=tls#🇩🇪 Germany")
    readonly property var netherlands: Harness.link("vless://id@127.0.0.2:9?security=tls#🇳🇱 Netherlands")
    readonly property var germanyCf: Harness.link("vless://id@127.0.0.3:9?security=tls#🇩🇪 Germany CF")

    function result(link, ms) { return { uri: link.uri, name: link.name, link: link, latencyMs: ms } }

    function makeTile(state) {
        const vpn = fakeComponent.createObject(testCase,
                                              Object.assign({ links: [germany, netherlands, germanyCf] }, state || {}))
        const snack = createTemporaryObject(snackComponent, testCase)
        const tile = createTemporaryObject(tileComponent, testCase, { vpn: vpn, snackBar: snack })
        return { vpn: vpn, tile: tile, snack: snack }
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

    function test_tileForms_data() {
        return [
            { tag: "auto, disconnected", state: { autoFailover: true, status: 0 }, leading: "auto", title: "Авто (быстрейший)", subtitle: "Сам выберет живой сервер" },
            { tag: "auto, connected, exit unknown", state: { autoFailover: true, status: 2 }, leading: "auto", title: "Авто (быстрейший)", subtitle: "Определяем сервер…" },
            { tag: "auto, connected, exit known", state: { autoFailover: true, status: 2, exitNode: "nl" }, leading: "flag", title: "Авто (быстрейший)", subtitle: "Сейчас: Netherlands" },
            { tag: "manual, nothing chosen", state: {}, leading: "globe", title: "Локация", subtitle: "Выберите сервер" },
            { tag: "manual, probing", state: { selected: "de", probing: true }, leading: "flag", title: "Germany", subtitle: "Проверка…" },
            { tag: "manual, measured", state: { selected: "de", results: [["de", 42]] }, leading: "flag", title: "Germany", subtitle: "42 мс" },
            { tag: "manual, unreachable", state: { selected: "de", results: [["de", -1]] }, leading: "flag", title: "Germany", subtitle: "Недоступен" },
            { tag: "manual, not measured", state: { selected: "de", results: [["nl", 10]] }, leading: "flag", title: "Germany", subtitle: "Пинг не измерен" },
        ]
    }
    function test_tileForms(data) {
        const nodes = { de: germany, nl: netherlands }
        const state = { autoFailover: !!data.state.autoFailover, status: data.state.status || 0, probing: !!data.state.probing,
                        probeResults: (data.state.results || [[ "nl", 5 ]]).map(r => result(nodes[r[0]], r[1])) }
        if (data.state.exitNode)
            state.exitNode = nodes[data.state.exitNode]
        if (data.state.selected)
            state.selected = nodes[data.state.selected]
        const t = makeTile(state)
        compare(t.tile.leading, data.leading)
        compare(t.tile.title, data.title)
        compare(t.tile.subtitle, data.subtitle)
    }

    // Node names come from the subscription: markup in one is shown as
    // typed, never followed to fetch a picture from outside the tunnel.
    function test_markupInANodeNameFetchesNothing() {
        const name = "<img src=\"" + Harness.trapUrl("/pixel.png") + "\"><b>Trap</b>"
        const trap = Harness.link("vless://id@10.0.0.9:443?security=tls#" + encodeURIComponent(name))
        const t = makeTile({ links: [trap, germany], selected: trap, probeResults: [result(trap, 12)] })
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
            { tag: "nothing measured", links: true, results: false, probing: false, probes: true },
            { tag: "results held", links: true, results: true, probing: false, probes: false },
            { tag: "already probing", links: true, results: false, probing: true, probes: false },
            { tag: "no nodes", links: false, results: false, probing: false, probes: false },
        ]
    }
    function test_probeAfterFirstFrame(data) {
        const t = makeTile({ links: data.links ? [germany] : [], probing: data.probing,
                             probeResults: data.results ? [result(germany, 30)] : [] })
        tryVerify(() => t.tile.firstFrameSeen, 2000)
        compare(t.vpn.calls, data.probes ? ["probeNodes"] : [])
    }

    // The card shows the tile anew after a trial, a pasted link or a
    // payment: each appearance with nodes and nothing measured probes.
    function test_probeWhenTheTileAppearsAgain() {
        const t = makeTile({ links: [] })
        tryVerify(() => t.tile.firstFrameSeen, 2000)
        t.tile.visible = false
        t.vpn.links = [germany]
        wait(50)
        compare(t.vpn.calls, [])
        t.tile.visible = true
        tryCompare(t.vpn, "calls", ["probeNodes"], 2000)
    }

    function test_probeWhenNodesArriveWhileShown() {
        const t = makeTile({ links: [] })
        tryVerify(() => t.tile.firstFrameSeen, 2000)
        compare(t.vpn.calls, [])
        t.vpn.links = [germany, netherlands]
        tryCompare(t.vpn, "calls", ["probeNodes"], 2000)
    }

    function test_countriesInFirstSeenOrderWithTheirLatency() {
        const t = makeTile({ probeResults: [result(germany, 120), result(germanyCf, 80), result(netherlands, -1)] })
        tryVerify(() => t.tile.firstFrameSeen, 2000)
        const sheet = openPicker(t)
        compare(t.vpn.calls, [])   // results are held: no probe on opening
        const list = rows(sheet)
        compare(list.map(r => r.title), ["Germany", "Netherlands"])
        compare(list.map(r => r.subtitle), ["80 мс", "Недоступна"])
        compare(list.map(r => r.countryKey), ["🇩🇪 Germany", "🇳🇱 Netherlands"])
        sheet.close()
    }

    function test_probingShowsEverywhereAndDisablesTheButton() {
        const t = makeTile({ selected: germany, probeResults: [result(germany, 50)] })
        const sheet = openPicker(t)
        const probe = findChild(sheet.contentItem, "probeButton")
        verify(probe.enabled)
        mouseClick(probe)
        compare(t.vpn.calls, ["probeNodes"])
        t.vpn.probing = true
        compare(rows(sheet).map(r => r.subtitle), ["Проверка…", "Проверка…"])
        compare(t.tile.subtitle, "Проверка…")
        verify(!probe.enabled)
        verify(probe.busyIndicator)
        t.vpn.probing = false
        compare(rows(sheet)[0].subtitle, "50 мс")
        sheet.close()
    }

    function test_openingWithoutResultsProbes() {
        const t = makeTile({ probing: true })
        tryVerify(() => t.tile.firstFrameSeen, 2000)
        const sheet = openPicker(t)
        compare(t.vpn.calls, [])
        sheet.close()
        t.vpn.probing = false
        const again = openPicker(t)
        compare(t.vpn.calls, ["probeNodes"])
        again.close()
    }

    function test_checkMarks_data() {
        return [
            { tag: "manual", auto: false, checks: [true, false], autoCheck: false },
            { tag: "automatic", auto: true, checks: [false, false], autoCheck: true },
        ]
    }
    function test_checkMarks(data) {
        const t = makeTile({ selected: germanyCf, autoFailover: data.auto })
        const sheet = openPicker(t)
        compare(rows(sheet).map(r => r.chosen), data.checks)
        compare(findChild(sheet.contentItem, "automaticRow").chosen, data.autoCheck)
        sheet.close()
    }

    function test_chooseCountry_data() {
        return [
            { tag: "disconnected", status: 0, notice: "" },
            { tag: "connected", status: 2, notice: "Переключаю на Germany — переподключаюсь…" },
        ]
    }
    function test_chooseCountry(data) {
        const t = makeTile({ status: data.status, probeResults: [result(germany, 80), result(germanyCf, 80), result(netherlands, 20)] })
        const sheet = openPicker(t)
        mouseClick(rows(sheet)[0])
        compare(t.vpn.calls, ["selectLocation:" + germany.uri])   // the earlier node wins a tie
        tryVerify(() => !sheet.visible)   // closed, and then destroyed
        compare(t.snack.visible, data.notice !== "")
        if (data.notice !== "")
            compare(t.snack.text, data.notice)
    }

    function test_chooseUnreachableCountryTakesItsFirstNode() {
        const t = makeTile({ probeResults: [result(germany, -1), result(germanyCf, -1)] })
        const sheet = openPicker(t)
        compare(rows(sheet)[0].subtitle, "Недоступна")
        mouseClick(rows(sheet)[0])
        compare(t.vpn.calls, ["selectLocation:" + germany.uri])
    }

    function test_chooseAutomatic_data() {
        return [
            { tag: "disconnected", status: 0, notice: "" },
            { tag: "connected", status: 2, notice: "Переключаю на авто-выбор — переподключаюсь…" },
        ]
    }
    function test_chooseAutomatic(data) {
        const t = makeTile({ status: data.status, probeResults: [result(germany, 80)] })
        const sheet = openPicker(t)
        mouseClick(findChild(sheet.contentItem, "automaticRow"))
        compare(t.vpn.calls, ["setAutoFailover:true", "probeNodes"])
        tryVerify(() => !sheet.visible)   // closed, and then destroyed
        compare(t.snack.visible, data.notice !== "")
        if (data.notice !== "")
            compare(t.snack.text, data.notice)
    }

    function test_selectedPingThroughTheNodes() {
        const t = makeTile({ selected: germany, probeResults: [result(germany, 42)] })
        compare(t.tile.subtitle, "42 мс")
        t.vpn.probeResults = []
        compare(t.tile.subtitle, "Пинг не измерен")
    }

    // New results and a new choice change the rows in place: the delegates
    // stay the same objects while the picker is open.
    function test_rowsUpdateInPlace() {
        const t = makeTile({ probeResults: [result(germany, 120)] })
        const sheet = openPicker(t)
        const before = rows(sheet)
        const automatic = findChild(sheet.contentItem, "automaticRow")
        t.vpn.probeResults = [result(germany, 30), result(netherlands, 40)]
        t.vpn.selected = netherlands
        t.vpn.autoFailover = false
        const after = rows(sheet)
        verify(after[0] === before[0] && after[1] === before[1])
        verify(findChild(sheet.contentItem, "automaticRow") === automatic)
        compare(after.map(r => r.subtitle), ["30 мс", "40 мс"])
        compare(after.map(r => r.chosen), [false, true])
        sheet.close()
    }
}
