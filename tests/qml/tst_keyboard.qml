import QtQuick
import QtQuick.Controls
import QtTest
import Quellarion
import QuellarionTest

// The screens from the keyboard alone: Tab reaches the controls, Space and
// Enter press them, Esc closes the top dialog or sheet, else goes back.
TestCase {
    id: testCase
    name: "Keyboard"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component { id: homeComponent; HomeScreen { anchors.fill: parent } }
    Component { id: dialogComponent; AppDialog { title: "Вопрос?"; text: "Текст"; cancelText: "Отмена"; confirmText: "Да" } }
    Component { id: linkComponent; LinkButton { text: "Ссылка" } }
    Component { id: plainComponent; Item {} }
    Component {
        id: stackComponent
        StackView { anchors.fill: parent }
    }
    Component {
        id: pageComponent
        Page {
            id: page
            objectName: "pushedPage"
            header: PageBar { title: "Страница"; page: page }
            AppDialog { id: dialog; objectName: "pageDialog"; title: "Вопрос?"; cancelText: "Отмена"; confirmText: "Да" }
        }
    }

    function cleanup() {
        Harness.resetController()
    }

    // The home screen over a subscription of one node, or of none.
    function makeHome(subscribed) {
        const lines = subscribed === false ? [] : [Harness.nodeLine(1, "🇩🇪 Germany", true)]
        Harness.subscribe(lines, new Date(NaN), false)
        const screen = createTemporaryObject(homeComponent, testCase)
        waitForRendering(screen)
        return screen
    }

    // Presses Tab until `item` has the focus; fails when it never does.
    function tabTo(item) {
        for (let i = 0; i < 40 && !item.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(item.activeFocus, "Tab does not reach " + item.objectName)
    }

    function test_powerButtonIsReachedAndPressedFromTheKeyboard_data() {
        return [
            { tag: "Space connects", key: Qt.Key_Space, connected: false, calls: ["connect"], after: VpnStatus.Connected },
            { tag: "Enter disconnects", key: Qt.Key_Return, connected: true, calls: ["disconnect"], after: VpnStatus.Disconnected },
        ]
    }
    function test_powerButtonIsReachedAndPressedFromTheKeyboard(data) {
        const screen = makeHome()
        if (data.connected) {
            Vpn.session.runConnect()
            tryCompare(Vpn.session, "status", VpnStatus.Connected)
            tryCompare(Vpn.session, "busy", false)
        }
        Harness.takeCalls()
        const button = findChild(screen, "powerButton")
        tabTo(button)
        verify(findChild(button, "focusRing").visible)
        keyPress(data.key)
        tryCompare(button, "scale", 0.93)
        keyRelease(data.key)
        tryCompare(Vpn.session, "status", data.after)
        compare(Harness.takeCalls(), data.calls)
        tryCompare(button, "scale", 1)
    }

    function test_disabledPowerButtonIgnoresKeys() {
        const screen = makeHome(false)
        Harness.takeCalls()
        const button = findChild(screen, "powerButton")
        button.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        wait(50)
        compare(Harness.takeCalls(), [])
        verify(!button.pressed)
    }

    function test_iconButtonsHaveNamesAndTooltips_data() {
        return [
            { name: "settingsAction", tip: "Настройки" },
            { name: "aboutAction", tip: "О приложении" },
            { name: "menuAction", tip: "Меню" },
        ]
    }
    function test_iconButtonsHaveNamesAndTooltips(data) {
        const button = findChild(makeHome(), data.name)
        compare(button.Accessible.name, data.tip)
        compare(button.ToolTip.text, data.tip)
        tabTo(button)
        tryCompare(button.ToolTip.toolTip, "visible", true)
    }

    function test_dialogTakesTheFocusAndEscClosesIt_data() {
        return [
            { tag: "plain: confirm first", destructive: false, focused: "dialogConfirm" },
            { tag: "destructive: cancel first", destructive: true, focused: "dialogCancel" },
        ]
    }
    function test_dialogTakesTheFocusAndEscClosesIt(data) {
        const dialog = createTemporaryObject(dialogComponent, testCase, { destructive: data.destructive })
        let rejected = 0
        dialog.rejected.connect(() => ++rejected)
        dialog.open()
        tryCompare(dialog, "opened", true)
        tryVerify(() => findChild(dialog.footer, data.focused).activeFocus)
        keyClick(Qt.Key_Tab)
        verify(!findChild(dialog.footer, data.focused).activeFocus)
        verify(findChild(dialog.footer, "dialogCancel").activeFocus || findChild(dialog.footer, "dialogConfirm").activeFocus,
               "Tab stays inside the dialog")
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
        compare(rejected, 1)
    }

    function test_enterPressesTheFocusedDialogButton() {
        const dialog = createTemporaryObject(dialogComponent, testCase)
        let accepted = 0
        dialog.accepted.connect(() => ++accepted)
        dialog.open()
        tryVerify(() => findChild(dialog.footer, "dialogConfirm").activeFocus)
        keyClick(Qt.Key_Return)
        tryCompare(dialog, "visible", false)
        compare(accepted, 1)
    }

    function test_escClosesTheDialogBeforeGoingBack() {
        const stack = createTemporaryObject(stackComponent, testCase)
        stack.push(plainComponent)
        stack.push(pageComponent)
        tryCompare(stack, "busy", false)
        const page = stack.currentItem
        const dialog = findChild(page, "pageDialog")
        dialog.open()
        tryCompare(dialog, "opened", true)
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
        compare(stack.depth, 2)
        keyClick(Qt.Key_Escape)
        tryCompare(stack, "depth", 1)
        // The page below has no bar: Esc there does nothing.
        tryCompare(stack, "busy", false)
        keyClick(Qt.Key_Escape)
        compare(stack.depth, 1)
    }

    function test_linkIsPressedWithSpaceAndEnter() {
        const link = createTemporaryObject(linkComponent, testCase)
        let clicks = 0
        link.clicked.connect(() => ++clicks)
        tabTo(link)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        compare(clicks, 2)
        compare(link.Accessible.name, "Ссылка")
    }

    function test_escClosesTheLocationPicker() {
        const screen = makeHome()
        // Measured already: opening the picker starts no probe.
        Vpn.runProbeNodes()
        tryCompare(Vpn, "probing", false, 10000)
        const tile = findChild(screen, "locationTile")
        let probes = 0
        const counter = () => { if (Vpn.probing) ++probes }
        Vpn.probingChanged.connect(counter)
        Harness.takeCalls()
        tabTo(tile)
        keyClick(Qt.Key_Return)
        tryVerify(() => { const list = sheetList(); return list !== null && list.visible })
        keyClick(Qt.Key_Escape)
        tryVerify(() => { const list = sheetList(); return list === null || !list.visible })
        Vpn.probingChanged.disconnect(counter)
        compare(probes, 0)
        compare(Harness.takeCalls(), [])
    }

    function sheetList() {
        return findChild(testCase.Window.window.contentItem, "countryList")
    }
}
