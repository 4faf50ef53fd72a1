import QtQuick
import QtQuick.Controls
import QtTest
import Quellarion
import QuellarionTest

TestCase {
    id: testCase
    name: "Support"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component { id: supportComponent; SupportScreen { anchors.fill: parent } }

    function cleanup() { Harness.stopBackend() }

    function test_opensWithOneGreeting() {
        const page = createTemporaryObject(supportComponent, testCase)
        const messages = findChild(page, "messages")
        compare(messages.count, 1)
        compare(messages.get(0).fromUser, false)
        compare(messages.get(0).text, "Привет! Выбери проблему кнопкой ниже — попробую починить сразу.")
        verify(findChild(page, "handOverButton").visible)
        verify(!findChild(page, "messageBar").visible)
    }

    function test_blankMessageIsIgnored() {
        const page = createTemporaryObject(supportComponent, testCase)
        const field = findChild(page, "messageField")
        field.text = "   "
        page._send()
        compare(field.text, "   ")
        compare(findChild(page, "messages").count, 1)
        verify(!page._sending)
    }

    function test_quickActionShowsItsLabelBeforeTheAnswer() {
        const page = createTemporaryObject(supportComponent, testCase)
        page._runFix("refresh", "🔌 Не подключается")
        const messages = findChild(page, "messages")
        verify(messages.count >= 2)
        compare(messages.get(1).fromUser, true)
        compare(messages.get(1).text, "🔌 Не подключается")
    }

    function test_cancelledContactSendsNothing() {
        const page = createTemporaryObject(supportComponent, testCase)
        const dialog = findChild(page, "contactDialog")
        page._escalate()
        tryCompare(dialog, "opened", true)
        dialog.close()
        tryCompare(dialog, "visible", false)
        wait(20)
        compare(findChild(page, "messages").count, 1)
        verify(!page._sending)
    }

    function test_emptyContactHandsOver() {
        const page = createTemporaryObject(supportComponent, testCase)
        const dialog = findChild(page, "contactDialog")
        page._escalate()
        tryCompare(dialog, "opened", true)
        dialog.submit()
        tryVerify(() => findChild(page, "messages").count >= 2)
        compare(findChild(page, "messages").get(1).text, "Передать вопрос команде")
    }

    function test_assistantOnShowsTheMessageBar() {
        Harness.serveBackend()
        const page = createTemporaryObject(supportComponent, testCase)
        tryCompare(findChild(page, "messageBar"), "visible", true)
    }

    function test_answerWithoutReplySaysDone() {
        Harness.serveBackend()
        Harness.answerWith("POST", "/api/support/fix", {})
        const page = createTemporaryObject(supportComponent, testCase)
        page._runFix("refresh", "🔌 Не подключается")
        const messages = findChild(page, "messages")
        tryCompare(messages, "count", 3)
        compare(messages.get(2).fromUser, false)
        compare(messages.get(2).text, "Готово.")
        verify(!page._sending)
    }

    // Leaving the chat before its first answer arrives must not reach into
    // the page once the answer comes, nor into its engine when that went too.
    function test_leavingBeforeTheStatusAnswers() {
        Harness.serveBackend()
        Harness.answerWith("GET", "/api/support/status", { ai_enabled: true }, 100)
        supportComponent.createObject(testCase).destroy()
        Harness.buildAndDropEngine("import Quellarion; SupportScreen {}")
        wait(300)
        const later = createTemporaryObject(supportComponent, testCase)
        tryCompare(findChild(later, "messageBar"), "visible", true)
    }
}
