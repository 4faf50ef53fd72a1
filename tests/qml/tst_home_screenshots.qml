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

    Component { id: screenComponent; HomeScreen { anchors.fill: parent } }

    function cleanup() {
        Harness.resetController()
    }

    // Four nodes, the last one not answering the probe.
    function subscribe() {
        const nodes = [
            Harness.nodeLine(1, "🇩🇪 Германия", true),
            Harness.nodeLine(2, "🇩🇪 Германия CF", true),
            Harness.nodeLine(3, "🇳🇱 Нидерланды", true),
            Harness.nodeLine(4, "🇫🇮 Финляндия", false),
        ]
        Harness.subscribe(nodes, new Date(2025, 2, 7), true)
        Vpn.session.runSelectLocation(nodes[1])
        Vpn.runProbeNodes()
        tryCompare(Vpn, "probing", false, 10000)
    }

    function test_shots_data() {
        return [
            { tag: "disconnected" },
            { tag: "connecting_busy", starts: VpnStatus.Connecting },
            { tag: "connected", starts: VpnStatus.Connected, stats: [183500, 2621440, "00:12:41"] },
            { tag: "error", starts: VpnStatus.Error },
            { tag: "no_subscription", unsubscribed: true },
            { tag: "picker", picker: true },
        ]
    }
    function test_shots(data) {
        if (data.unsubscribed)
            Harness.subscribe([], new Date(NaN), false)
        else
            subscribe()
        if (data.starts !== undefined) {
            Harness.startsEndIn(data.starts)
            Vpn.session.runConnect()
            tryCompare(Vpn.session, "status", data.starts, 5000)
        }
        if (data.stats)
            Harness.reportStats(data.stats[0], data.stats[1], data.stats[2])
        const screen = createTemporaryObject(screenComponent, testCase)
        waitForRendering(screen)
        if (data.picker) {
            const sheet = findChild(screen, "locationTile").openLocationPicker()
            tryCompare(sheet, "opened", true)
            wait(250)
        } else {
            wait(400)
        }
        grabImage(testCase).save("home_" + data.tag + ".png")
        // A start left open is confirmed before the next shot.
        if (data.starts === VpnStatus.Connecting) {
            Harness.reportStatus(VpnStatus.Connected)
            tryCompare(Vpn.session, "busy", false)
        }
    }
}
