import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quellarion

// Sells access: the trial offer, one card per paid plan, and the purchase
// flow (method sheet, card dialog, invoice creation, payment page, check).
// Every step after a wait first checks that the screen is still shown.
Page {
    id: page
    objectName: "plansScreen"

    // Shared with pending steps; cleared when the page leaves.
    property var _life: ({ alive: true })
    readonly property var trialPlan: Vpn.plans.trial
    readonly property bool trialOffered: trialPlan !== null && !Vpn.subscriptionActive && !Vpn.trialUsed

    function dayWord(n) {
        const mod100 = ((n % 100) + 100) % 100
        const mod10 = ((n % 10) + 10) % 10
        if (mod100 >= 11 && mod100 <= 14) return "дней"
        if (mod10 === 1) return "день"
        if (mod10 >= 2 && mod10 <= 4) return "дня"
        return "дней"
    }

    function trialTitle(days) { return "Попробовать " + days + " " + dayWord(days) + " бесплатно" }

    function _looksLikeEmail(text) { return /^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(text) }

    function methods(cardEnabled) {
        const rows = []
        if (cardEnabled)
            rows.push({ symbol: "💳", title: "Карта / СБП", subtitle: "Visa, Mastercard, «Мир» и СБП", id: "cloudpayments" })
        rows.push({ symbol: "💎", title: "CryptoBot", subtitle: "Оплата в Telegram, без комиссии", id: "crypto" })
        rows.push({ symbol: "🌐", title: "Любой криптокошелёк", subtitle: "USDT/BTC/TON и др. — страница Heleket", id: "heleket" })
        return rows
    }

    // The page was opened when its link is an app link of Telegram that the
    // system can open; otherwise the page itself goes to the browser.
    function _openPayment(url) {
        const appLink = UrlOpener.telegramAppLink(url, true)
        if (appLink !== "" && UrlOpener.canOpen(appLink) && UrlOpener.open(appLink))
            return true
        return UrlOpener.openWeb(url)
    }

    function _chooseGateway() {
        return new Promise(resolve => { methodSheet.ask(resolve) })
    }

    function _askAutopay() {
        return new Promise(resolve => { cardDialog.ask(resolve) })
    }

    function _pay(plan) {
        const life = page._life
        const host = snackBar
        let gateway = null
        _chooseGateway().then(chosen => {
            if (!life.alive || !chosen) return null
            gateway = chosen
            if (gateway !== "cloudpayments") return { email: "", recurrent: false }
            return page._askAutopay()
        }).then(receipt => {
            if (!life.alive || !receipt) return
            Vpn.runBuy(plan.slug, receipt.email, gateway, receipt.recurrent).then(url => {
                if (!life.alive || !url) return
                if (!page._openPayment(url)) {
                    host.show("Не удалось открыть страницу оплаты.", 4000)
                    return
                }
                if (life.alive) invoiceDialog.open()
            })
        })
    }

    function _check() {
        const life = page._life
        Vpn.runRefresh().then(() => {
            if (!life.alive) return
            if (Vpn.subscriptionActive) {
                invoiceDialog.close()
                page._close()
            } else {
                snackBar.show("Оплата ещё не поступила. Попробуй чуть позже.", 4000)
            }
        })
    }

    function _startTrial() {
        if (Vpn.busy) return
        const life = page._life
        Vpn.runStartTrial().then(granted => { if (granted && life.alive) page._close() })
    }

    function _close() { if (page.StackView.view) page.StackView.view.pop() }

    Component.onCompleted: Qt.callLater(() => { if (page._life.alive) Vpn.runLoadPlans() })
    Component.onDestruction: _life.alive = false
    StackView.onRemoved: _life.alive = false

    background: Rectangle { color: AppTheme.background }
    header: PageBar { title: "Оформить доступ"; page: page }

    ProgressRing {
        objectName: "plansSpinner"
        anchors.centerIn: parent
        visible: !Vpn.plans.loaded
        color: AppTheme.primary
    }

    PageScrollView {
        anchors.fill: parent
        visible: Vpn.plans.loaded

        ColumnLayout {
            width: parent.width
            spacing: 12

            Item { Layout.preferredHeight: 4 }

            Rectangle {
                objectName: "trialRow"
                visible: page.trialOffered
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: 72
                radius: AppTheme.cardRadius
                color: AppTheme.secondaryContainer
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12
                    Label { text: "🎁"; font.pixelSize: 28 }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "trialTitle"
                            Layout.fillWidth: true
                            text: page.trialPlan ? page.trialTitle(page.trialPlan.days) : ""
                            color: AppTheme.onPrimary
                            font.weight: Font.DemiBold
                            wrapMode: Text.Wrap
                        }
                        Label { text: "Без оплаты"; color: AppTheme.onPrimary; opacity: 0.75; font.pixelSize: 12 }
                    }
                    Label { visible: !Vpn.busy; text: "›"; color: AppTheme.onPrimary; font.pixelSize: 24 }
                    ProgressRing { visible: Vpn.busy; implicitWidth: 20; implicitHeight: 20; strokeWidth: 2; color: AppTheme.onPrimary }
                }
                MouseArea { anchors.fill: parent; onClicked: page._startTrial() }
            }

            Label {
                visible: page.trialOffered
                Layout.leftMargin: 16
                Layout.topMargin: 8
                text: "Платные тарифы"
                color: AppTheme.primary
                font.pixelSize: 13
                font.bold: true
            }

            Repeater {
                objectName: "planCards"
                model: Vpn.plans
                delegate: PlanCard {
                    required plan
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    onPay: page._pay(plan)
                }
            }

            Label {
                objectName: "plansError"
                visible: Vpn.error !== ""
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: Vpn.error
                color: AppTheme.error
                wrapMode: Text.Wrap
            }

            Item { Layout.preferredHeight: 16 }
        }
    }

    BottomSheet {
        id: methodSheet
        objectName: "methodSheet"
        property var resolver: null
        property string chosen: ""

        function ask(resolve) {
            resolver = resolve
            chosen = ""
            open()
        }
        function choose(id) {
            chosen = id
            close()
        }
        onClosed: {
            const resolve = resolver
            resolver = null
            if (resolve) resolve(chosen !== "" ? chosen : null)
        }

        contentItem: ColumnLayout {
            spacing: 0
            Label {
                Layout.margins: 16
                Layout.topMargin: 20
                text: "Выбери способ оплаты"
                color: AppTheme.onSurface
                font.pixelSize: 17
                font.weight: Font.DemiBold
            }
            Repeater {
                objectName: "methodRows"
                model: page.methods(Vpn.cardEnabled)
                delegate: ItemDelegate {
                    required property var modelData
                    Layout.fillWidth: true
                    onClicked: methodSheet.choose(modelData.id)
                    contentItem: RowLayout {
                        spacing: 14
                        Label { text: modelData.symbol; font.pixelSize: 22 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label { text: modelData.title; color: AppTheme.onSurface; font.weight: Font.DemiBold }
                            Label { Layout.fillWidth: true; text: modelData.subtitle; color: AppTheme.muted; font.pixelSize: 12; wrapMode: Text.Wrap }
                        }
                    }
                }
            }
            Item { Layout.preferredHeight: 16 }
        }
    }

    CardPaymentDialog {
        id: cardDialog
        objectName: "cardDialog"
        validator: page._looksLikeEmail
    }

    ThemedDialog {
        id: invoiceDialog
        objectName: "invoiceDialog"
        title: "Счёт создан"
        contentItem: Label {
            text: "Оплати счёт в открывшемся окне. После оплаты доступ активируется автоматически — вернись и нажми «Проверить»."
            color: AppTheme.muted
            wrapMode: Text.Wrap
        }
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Button { font.capitalization: Font.MixedCase; text: "Закрыть"; flat: true; onClicked: invoiceDialog.close() }
            PrimaryButton {
                objectName: "checkButton"
                Layout.rightMargin: 16
                Layout.bottomMargin: 12
                text: "Проверить"
                onClicked: page._check()
            }
        }
    }

    SnackBar { id: snackBar }
}
