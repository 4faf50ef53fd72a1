import QtQuick
import QtQuick.Controls
import QtTest
import Quellarion
import QuellarionTest

TestCase {
    id: testCase
    name: "Plans"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component { id: plansComponent; PlansScreen { anchors.fill: parent } }
    Component { id: cardComponent; PlanCard { width: 380 } }

    function init() {
        UrlOpener.recording = true
        UrlOpener.appLinksOpenable = false
        UrlOpener.clearRecorded()
    }

    // The day word agrees with the count as Russian wants it.
    function test_trialTitle_data() {
        return [
            { n: 1, word: "день" }, { n: 2, word: "дня" }, { n: 5, word: "дней" },
            { n: 11, word: "дней" }, { n: 14, word: "дней" }, { n: 21, word: "день" },
            { n: 22, word: "дня" }, { n: 101, word: "день" }, { n: 111, word: "дней" },
            { n: 112, word: "дней" }, { n: 1001, word: "день" }, { n: 0, word: "дней" },
            { n: 3, word: "дня" }, { n: 24, word: "дня" }
        ]
    }
    function test_trialTitle(data) {
        const page = createTemporaryObject(plansComponent, testCase)
        compare(page.trialTitle(data.n), "Попробовать " + data.n + " " + data.word + " бесплатно")
    }

    // The sheet's rows come from the method table, the card row only while
    // card payment is on.
    function test_methodRows_data() {
        return [
            { card: false, titles: ["CryptoBot", "Любой криптокошелёк"] },
            { card: true, titles: ["Карта / СБП", "CryptoBot", "Любой криптокошелёк"] }
        ]
    }
    function test_methodRows(data) {
        const page = createTemporaryObject(plansComponent, testCase)
        findChild(page, "paymentMethods").cardEnabled = data.card
        const rows = findChild(page, "methodRows")
        compare(rows.count, data.titles.length)
        for (let i = 0; i < data.titles.length; ++i)
            compare(rows.itemAt(i).title, data.titles[i])
    }

    function test_openPayment_data() {
        return [
            { url: "https://t.me/SomeBot?start=abc", app: true, opened: ["tg://resolve?domain=SomeBot&start=abc"] },
            { url: "https://t.me/SomeBot?start=abc", app: false, opened: ["https://t.me/SomeBot?start=abc"] },
            { url: "https://t.me/SomeBot", app: true, opened: ["https://t.me/SomeBot"] },
            { url: "https://t.me/?start=abc", app: true, opened: ["https://t.me/?start=abc"] },
            { url: "https://pay.example.com/i/1", app: true, opened: ["https://pay.example.com/i/1"] },
            { url: "file:///C:/Windows/system32/calc.exe", app: true, opened: [] },
            { url: "javascript:alert(1)", app: true, opened: [] }
        ]
    }
    function test_openPayment(data) {
        const page = createTemporaryObject(plansComponent, testCase)
        UrlOpener.appLinksOpenable = data.app
        compare(page._openPayment(data.url), data.opened.length > 0)
        compare(UrlOpener.recorded, data.opened)
    }

    function test_planCardLines_data() {
        return [
            { days: 30, bonus: 7, price: "299 ₽ · 30 дней", bonusText: "+7 дней в подарок" },
            { days: 30, bonus: 0, price: "299 ₽ · 30 дней", bonusText: "" },
            { days: 31, bonus: 1, price: "299 ₽ · 31 день", bonusText: "+1 день в подарок" },
            { days: 92, bonus: 21, price: "299 ₽ · 92 дня", bonusText: "+21 день в подарок" },
            { days: 365, bonus: 3, price: "299 ₽ · 365 дней", bonusText: "+3 дня в подарок" },
            { days: 111, bonus: 11, price: "299 ₽ · 111 дней", bonusText: "+11 дней в подарок" }
        ]
    }
    function test_planCardLines(data) {
        const card = createTemporaryObject(cardComponent, testCase,
            { plan: { slug: "m1", title: "Месяц", days: data.days, priceRub: 299, isTrial: false, bonusDays: data.bonus } })
        compare(findChild(card, "priceLine").text, data.price)
        const bonus = findChild(card, "bonusLine")
        compare(bonus.visible, data.bonusText !== "")
        if (data.bonusText !== "") compare(bonus.text, data.bonusText)
    }

    // Repeated presses while the refresh runs start no second one.
    function test_checkIsDisabledWhileItsRefreshRuns() {
        Harness.serveBackend()
        const page = createTemporaryObject(plansComponent, testCase)
        const dialog = findChild(page, "invoiceDialog")
        dialog.open()
        tryCompare(dialog, "opened", true)
        const check = findChild(dialog.footer, "checkButton")
        verify(check.enabled)
        mouseClick(check)
        verify(page._checking)
        verify(!check.enabled)
        page._check()
        tryCompare(page, "_checking", false, 5000)
        verify(check.enabled)
        dialog.close()
        Harness.stopBackend()
    }

    function test_cardDialog_data() {
        return [
            { renewal: false, typed: "not an address", result: { email: "", recurrent: false }, error: "" },
            { renewal: true, typed: " a@b.ru ", result: { email: "a@b.ru", recurrent: true }, error: "" },
            { renewal: true, typed: "a@b", result: null, error: "Укажи корректный e-mail" },
            { renewal: true, typed: "a b@c.ru", result: null, error: "Укажи корректный e-mail" }
        ]
    }
    function test_cardDialog(data) {
        const page = createTemporaryObject(plansComponent, testCase)
        const dialog = findChild(page, "cardDialog")
        let answer = "pending"
        dialog.ask(value => { answer = value })
        tryCompare(dialog, "opened", true)
        findChild(dialog, "renewalSwitch").checked = data.renewal
        findChild(dialog, "emailField").text = data.typed
        dialog.proceed()
        compare(dialog.errorText, data.error)
        if (data.result === null) {
            verify(dialog.visible)
            compare(answer, "pending")
            dialog.close()
            tryCompare(dialog, "visible", false)
            compare(answer, null)
        } else {
            tryVerify(() => answer !== "pending")
            compare(answer, data.result)
        }
    }

    Component { id: stackComponent; StackView { anchors.fill: parent; initialItem: Item {} } }

    // A choice that lands while the screen is already going buys nothing.
    function test_leavingWhileSheetIsOpenOpensNothing() {
        const stack = createTemporaryObject(stackComponent, testCase)
        const page = stack.push(plansComponent)
        tryCompare(stack, "busy", false)
        page._pay({ slug: "m1", title: "Месяц", days: 30, priceRub: 299, isTrial: false, bonusDays: 0 })
        const sheet = findChild(page, "methodSheet")
        tryCompare(sheet, "opened", true)
        let cardAsked = false
        findChild(page, "cardDialog").aboutToShow.connect(() => { cardAsked = true })
        verify(Navigator.leave(page))
        sheet.choose("cloudpayments")
        tryCompare(stack, "busy", false)
        wait(100)
        verify(!cardAsked)
        compare(UrlOpener.recorded, [])
    }
}
