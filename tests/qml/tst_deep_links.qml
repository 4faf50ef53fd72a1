import QtQuick
import QtQuick.Controls
import QtTest
import Quellarion
import QuellarionTest

TestCase {
    id: testCase
    name: "DeepLinks"
    when: windowShown
    width: 420
    height: 760

    Component { id: rootComponent; Root { anchors.fill: parent } }

    function linksOf(root) { return findChild(root, "deepLinks") }

    function test_outcomeMessage_data() {
        return [
            { outcome: 0, text: "" },
            { outcome: 1, text: "Подписка из ссылки активирована" },
            { outcome: 2, text: "Не удалось активировать ссылку" },
            { outcome: 3, text: "Аккаунт восстановлен" },
            { outcome: 4, text: "Не удалось восстановить аккаунт" },
            { outcome: 5, text: "Статус подписки обновлён" },
            { outcome: 6, text: "" }
        ]
    }
    function test_outcomeMessage(data) {
        const root = createTemporaryObject(rootComponent, testCase)
        compare(linksOf(root).outcomeMessage(data.outcome), data.text)
    }

    function test_confirmation_data() {
        return [
            { link: "qrion://sub?url=https%3A%2F%2Fx%2Fsub%2F1", asks: true },
            { link: "QRION:SUBSCRIPTION?url=https://x", asks: true },
            { link: "qrion://restore?code=abc", asks: true },
            { link: "qrion:account?token=abc", asks: true },
            { link: "qrion://paid", asks: false },
            { link: "qrion://toggle", asks: false },
            { link: "https://sub?url=x", asks: false },
            // Spellings the link parser reads as restore or subscription.
            { link: "qrion:/restore?code=X", asks: true },
            { link: "qrion:///sub?url=https%3A%2F%2Fx%2Fsub%2F1", asks: true },
            { link: "qrion://x@restore?code=X", asks: true },
            { link: "qrion://restore:1?code=X", asks: true },
            // Without its value the link does nothing, so there is nothing to ask.
            { link: "qrion://restore", asks: false }
        ]
    }
    function test_confirmation(data) {
        const root = createTemporaryObject(rootComponent, testCase)
        compare(linksOf(root).confirmationFor(data.link) !== "", data.asks)
    }

    function test_subscriptionQuestionNamesTheHost_data() {
        return [
            { link: "qrion://sub?url=https%3A%2F%2Fsub.example.org%2Fsub%2F1", host: "sub.example.org" },
            { link: "qrion:sub?url=http://EVIL.test:8080/x", host: "evil.test" },
            { link: "qrion://sub?url=not-a-url", host: "без адреса" }
        ]
    }
    function test_subscriptionQuestionNamesTheHost(data) {
        const root = createTemporaryObject(rootComponent, testCase)
        compare(linksOf(root).confirmationFor(data.link),
                "Ссылка заменит текущую подписку на этом устройстве подпиской с сервера " + data.host + ". Продолжить?")
    }

    function test_restoreLinkWaitsForTheUser() {
        const root = createTemporaryObject(rootComponent, testCase)
        linksOf(root).offer("qrion://restore?code=other-account")
        const dialog = findChild(root, "linkConfirmation")
        tryCompare(dialog, "opened", true)
        compare(linksOf(root).askedLink, "qrion://restore?code=other-account")
        dialog.reject()
        tryCompare(dialog, "visible", false)
        wait(50)
        const notice = findChild(root, "rootSnackBar")
        verify(!notice || !notice.visible)
    }

    function test_linksWaitForTheOpenQuestion() {
        const root = createTemporaryObject(rootComponent, testCase)
        linksOf(root).offer("qrion://restore?code=first")
        const dialog = findChild(root, "linkConfirmation")
        tryCompare(dialog, "opened", true)
        // Arriving while the first question is open, through the source.
        DeepLinkSource.received("qrion://sub?url=https%3A%2F%2Fx%2Fsub%2Fsecond")
        compare(linksOf(root).askedLink, "qrion://restore?code=first")
        dialog.reject()
        tryCompare(linksOf(root), "askedLink", "qrion://sub?url=https%3A%2F%2Fx%2Fsub%2Fsecond")
        tryCompare(dialog, "opened", true)
        compare(dialog.text, "Ссылка заменит текущую подписку на этом устройстве подпиской с сервера x. Продолжить?")
        dialog.reject()
        tryCompare(dialog, "visible", false)
        compare(linksOf(root).askedLink, "")
    }

    function test_unknownLinkShowsNothing() {
        const root = createTemporaryObject(rootComponent, testCase)
        linksOf(root).offer("qrion://unknown")
        // Nothing to ask, so the question is not even built.
        verify(!findChild(root, "linkConfirmation"))
        wait(50)
        const notice = findChild(root, "rootSnackBar")
        verify(!notice || !notice.visible)
    }
}
