import QtQuick
import QtTest
import Quellarion
import QuellarionTest

// Renders the home screen in its main states and writes each picture as
// home_<state>.png into the working directory (the build tree under ctest),
// for looking at by eye.
TestCase {
    id: testCase
    name: "HomeScreenshots"
    when: windowShown
    visible: true
    width: 420
    height: 760

    // Fakes live as long as the test case: a screen being torn down must
    // never see its controller vanish first, as it never does in the app.
    Component { id: fakeComponent; FakeVpn {} }
    Component { id: screenComponent; HomeScreen { anchors.fill: parent } }

    readonly property var nodes: [
        Harness.link("vless://id@127.0.0.1:9?security=tls#🇩🇪 Германия"),
        Harness.link("vless://id@127.0.0.2:9?security=tls#🇩🇪 Германия CF"),
        Harness.link("vless://id@127.0.0.3:9?security=tls#🇳🇱 Нидерланды"),
        Harness.link("vless://id@127.0.0.4:9?security=tls#🇫🇮 Финляндия"),
    ]

    function result(link, ms) { return { uri: link.uri, name: link.name, link: link, latencyMs: ms } }

    function test_shots_data() {
        const measured = [result(nodes[0], 48), result(nodes[1], 35), result(nodes[2], 61), result(nodes[3], -1)]
        const base = { links: nodes, selected: nodes[1], probeResults: measured, autoRenew: true,
                       expiresAt: new Date(2025, 2, 7) }
        return [
            { tag: "disconnected", state: base },
            { tag: "connecting_busy", state: Object.assign({}, base, { status: 1, busy: true }) },
            { tag: "connected", state: Object.assign({}, base, { status: 2, stats: { upSpeed: 183500, downSpeed: 2621440, duration: "00:12:41" } }) },
            { tag: "error", state: Object.assign({}, base, { status: 4, error: "Не удалось подключиться: сервер не отвечает" }) },
            { tag: "no_subscription", state: { subscriptionActive: false } },
            { tag: "picker", state: base, picker: true },
        ]
    }
    function test_shots(data) {
        const vpn = fakeComponent.createObject(testCase, data.state)
        const screen = createTemporaryObject(screenComponent, testCase, { vpn: vpn })
        waitForRendering(screen)
        if (data.picker) {
            const sheet = findChild(screen, "locationTile").openLocationPicker()
            tryCompare(sheet, "opened", true)
            wait(250)
        } else {
            wait(400)
        }
        grabImage(testCase).save("home_" + data.tag + ".png")
    }
}
