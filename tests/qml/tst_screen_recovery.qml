import QtQuick
import QtQuick.Controls
import QtTest
import Quellarion
import QuellarionTest

TestCase {
    id: testCase
    name: "Recovery"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component { id: recoveryComponent; RecoveryScreen { anchors.fill: parent } }

    function cleanup() {
        Harness.stopBackend()
        Clipboard.secretLifetime = 60000
    }

    function test_cancelledPromptsCallNothing_data() {
        return [ { action: "recoverByEmail" }, { action: "bindEmail" } ]
    }
    function test_cancelledPromptsCallNothing(data) {
        const page = createTemporaryObject(recoveryComponent, testCase)
        const prompt = findChild(page, "prompt")
        page[data.action]()
        tryCompare(prompt, "opened", true)
        prompt.close()
        tryCompare(prompt, "visible", false)
        wait(50)
        verify(!Vpn.session.busy)
        verify(!findChild(page, "snackBar").visible)
    }

    function test_emptyRestoreKeepsTheScreen() {
        const page = createTemporaryObject(recoveryComponent, testCase)
        page.restore()
        tryVerify(() => findChild(page, "errorLabel").text !== "")
        verify(findChild(page, "errorLabel").visible)
    }

    function test_copyShowsNoticeOnlyWithACode() {
        const page = createTemporaryObject(recoveryComponent, testCase)
        page._code = ""
        verify(!findChild(page, "copyButton").enabled)
        compare(findChild(page, "codeText").text, "—")
        page._code = "token-123"
        verify(findChild(page, "copyButton").enabled)
        page.copyCode()
        compare(findChild(page, "snackBar").text, "Код скопирован")
    }

    // The code goes on the real clipboard marked as a secret, and leaves it
    // after its lifetime unless the user copied something else meanwhile.
    function test_copiedCodeLeavesTheClipboard_data() {
        return [ { tag: "untouched", copiedSince: "", after: "" },
                 { tag: "copied over", copiedSince: "a note", after: "a note" } ]
    }
    function test_copiedCodeLeavesTheClipboard(data) {
        compare(Clipboard.secretLifetime, 60000)
        Clipboard.secretLifetime = 300
        const page = createTemporaryObject(recoveryComponent, testCase)
        page._code = "token-123"
        page.copyCode()
        compare(Clipboard.text(), "token-123")
        compare(Harness.clipboardData("x-kde-passwordManagerHint"), "secret")
        if (data.copiedSince !== "")
            Clipboard.setText(data.copiedSince)
        wait(100)
        compare(Clipboard.text(), data.copiedSince !== "" ? data.copiedSince : "token-123")
        wait(400)
        compare(Clipboard.text(), data.after)
    }

    function test_telegramRowFollowsTheBindingLoadedOnOpening() {
        Harness.serveBackend()
        const unbound = createTemporaryObject(recoveryComponent, testCase)
        const button = findChild(unbound, "telegramButton")
        compare(findChild(unbound, "telegramState").text, "Не привязан")
        compare(button.text, "Привязать")
        verify(button.enabled)
        unbound.destroy()

        Harness.bindTelegram()
        const bound = createTemporaryObject(recoveryComponent, testCase)
        tryCompare(findChild(bound, "telegramState"), "text", "Привязан")
        compare(findChild(bound, "telegramButton").text, "Готово")
        verify(!findChild(bound, "telegramButton").enabled)
    }
}
