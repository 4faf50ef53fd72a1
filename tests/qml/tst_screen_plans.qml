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

    function test_dayWord_data() {
        return [
            { n: 1, word: "день" }, { n: 2, word: "дня" }, { n: 5, word: "дней" },
            { n: 11, word: "дней" }, { n: 14, word: "дней" }, { n: 21, word: "день" },
            { n: 22, word: "дня" }, { n: 101, word: "день" }, { n: 111, word: "дней" },
            { n: 0, word: "дней" }, { n: 3, word: "дня" }
        ]
    }
    function test_dayWord(data) {
        const page = createTemporaryObject(plansComponent, testCase)
        compare(page.dayWord(data.n), data.word)
    }

    function test_trialTitle() {
        const page = createTemporaryObject(plansComponent, testCase)
        compare(page.trialTitle(14), "Попробовать 14 дней бесплатно")
        compare(page.trialTitle(21), "Попробовать 21 день бесплатно")
    }

    function test_looksLikeEmail_data() {
        return [
            { text: "a@b.ru", ok: true },
            { text: "user@mail.example.com", ok: true },
            { text: "user@localhost", ok: false },
            { text: "us er@mail.ru", ok: false },
            { text: "@mail.ru", ok: false },
            { text: "a@@b.ru", ok: false },
            { text: "", ok: false }
        ]
    }
    function test_looksLikeEmail(data) {
        const page = createTemporaryObject(plansComponent, testCase)
        compare(page._looksLikeEmail(data.text), data.ok)
    }

    function test_methodRows_data() {
        return [
            { card: false, ids: ["crypto", "heleket"] },
            { card: true, ids: ["cloudpayments", "crypto", "heleket"] }
        ]
    }
    function test_methodRows(data) {
        const page = createTemporaryObject(plansComponent, testCase)
        compare(page.methods(data.card).map(row => row.id), data.ids)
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
            { bonus: 7, visible: true },
            { bonus: 0, visible: false }
        ]
    }
    function test_planCardLines(data) {
        const card = createTemporaryObject(cardComponent, testCase,
            { plan: { slug: "m1", title: "Месяц", days: 30, priceRub: 299, isTrial: false, bonusDays: data.bonus } })
        compare(findChild(card, "priceLine").text, "299 ₽ · 30 дней")
        const bonus = findChild(card, "bonusLine")
        compare(bonus.visible, data.visible)
        if (data.visible) compare(bonus.text, "+7 дней в подарок")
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

    function test_leavingWhileSheetIsOpenOpensNothing() {
        const page = createTemporaryObject(plansComponent, testCase)
        page._pay({ slug: "m1", title: "Месяц", days: 30, priceRub: 299, isTrial: false, bonusDays: 0 })
        const sheet = findChild(page, "methodSheet")
        tryCompare(sheet, "opened", true)
        page._life.alive = false
        sheet.choose("crypto")
        wait(50)
        compare(UrlOpener.recorded, [])
        verify(!findChild(page, "invoiceDialog").visible)
    }
}
