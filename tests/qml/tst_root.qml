import QtQuick
import QtTest
import Quellarion
import QuellarionTest

// One controller lives for the whole file, so these cases walk the first-run
// path in order: splash, promo, splash while registering, home.
TestCase {
    id: testCase
    name: "Root"
    when: windowShown
    width: 420
    height: 760

    Component { id: rootComponent; Root { anchors.fill: parent } }

    function contentOf(root) { return root.children[0].item }

    Component { id: splashComponent; Splash { anchors.fill: parent } }

    function test_1_splashWhileLoading() {
        const root = createTemporaryObject(rootComponent, testCase)
        compare(root.screen, "splash")
    }

    // The splash's ring is left out of the first frame and loaded by file
    // once the wait is noticeable.
    function test_1_splashShowsItsRingLater() {
        const splash = createTemporaryObject(splashComponent, testCase)
        const ring = findChild(splash, "splashRing")
        compare(ring.status, Loader.Null)
        tryCompare(ring, "status", Loader.Ready)
        compare(ring.item.strokeWidth, 2.4)
    }

    // The splash draws only its own content: the page background is the
    // window's, not a second full-window fill over it.
    function test_1_splashDrawsNothingOverTheWindow() {
        const splash = createTemporaryObject(splashComponent, testCase)
        compare(splash.color, undefined)
        for (let i = 0; i < splash.children.length; ++i)
            verify(splash.children[i].color === undefined || splash.children[i].width < splash.width)
    }

    function test_2_firstRunShowsPromoThenHomeAfterAccepting() {
        const root = createTemporaryObject(rootComponent, testCase)
        Harness.initController()
        tryCompare(root, "screen", "promo")
        const promo = contentOf(root)
        compare(promo.objectName, "promoScreen")

        const seen = []
        root.screenChanged.connect(() => seen.push(root.screen))
        promo.start()
        tryCompare(root, "screen", "home")
        compare(seen, ["splash", "home"])
        compare(contentOf(root).objectName, "homeScreen")
    }

    function test_3_statusChangesDoNotRebuildTheRoot() {
        const root = createTemporaryObject(rootComponent, testCase)
        tryCompare(root, "screen", "home")
        const before = contentOf(root)
        Harness.reportStatus(1)  // connecting
        Harness.reportStatus(2)  // connected
        tryCompare(Vpn.session, "status", 2)
        verify(contentOf(root) === before)
    }

    // A web page may open a toggle link: switching the tunnel off (and with
    // it the kill switch) is the user's decision; switching it on is not
    // asked. The controller listens to the tunnel from its start (test_2) on.
    function test_4_toggleLinkAsksOnlyToDisconnect_data() {
        return [
            { status: VpnStatus.Disconnected, asks: false },
            { status: VpnStatus.Connecting, asks: true },
            { status: VpnStatus.Connected, asks: true }
        ]
    }
    function test_4_toggleLinkAsksOnlyToDisconnect(data) {
        Harness.reportStatus(data.status)
        tryCompare(Vpn.session, "status", data.status)
        const root = createTemporaryObject(rootComponent, testCase)
        compare(findChild(root, "deepLinks").confirmationFor("qrion://toggle"), data.asks ? "Ссылка отключит VPN. Продолжить?" : "")
        Harness.reportStatus(0)
        tryCompare(Vpn.session, "status", 0)
    }
}
