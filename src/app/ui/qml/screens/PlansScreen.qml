import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quellarion

// Sells access: the trial offer, one card per paid plan, and the purchase
// flow (method sheet, card dialog, invoice creation, payment page, check).
Page {
    id: page
    objectName: "plansScreen"

    readonly property var trialPlan: Vpn.plans.trial
    readonly property bool trialOffered: trialPlan !== null && !Vpn.subscriptionActive && !Vpn.trialUsed

    function trialTitle(days) { return qsTr("Попробовать %n дней бесплатно", "", days) }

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

    // Nothing is bought or opened for a screen the user has already left.
    function _pay(plan) {
        let gateway = null
        _chooseGateway().then(chosen => {
            if (!chosen || !Navigator.isShown(page)) return null
            gateway = chosen
            if (!paymentMethods.asksForReceipt(gateway)) return { email: "", recurrent: false }
            return page._askAutopay()
        }).then(receipt => {
            if (!receipt) return
            Pending.then(Vpn.runBuy(plan.slug, receipt.email, gateway, receipt.recurrent), url => {
                if (!url || !Navigator.isShown(page)) return
                if (!page._openPayment(url)) {
                    snackBar.show(qsTr("Не удалось открыть страницу оплаты."), 4000)
                    return
                }
                invoiceDialog.open()
            })
        })
    }

    // One check at a time: the button stays disabled until its refresh ends,
    // so repeated presses neither overlap refreshes nor stack notices.
    property bool _checking: false

    function _check() {
        if (_checking) return
        _checking = true
        Pending.then(Vpn.runRefresh(), () => {
            page._checking = false
            if (Vpn.subscriptionActive) {
                invoiceDialog.close()
                Navigator.leave(page)
            } else {
                snackBar.show(qsTr("Оплата ещё не поступила. Попробуй чуть позже."), 4000)
            }
        })
    }

    function _startTrial() {
        if (Vpn.session.busy) return
        Pending.then(Vpn.runStartTrial(), granted => { if (granted) Navigator.leave(page) })
    }

    Component.onCompleted: Vpn.runLoadPlans()

    PaymentMethodModel {
        id: paymentMethods
        objectName: "paymentMethods"
        cardEnabled: Vpn.cardEnabled
    }

    background: Rectangle { color: AppTheme.background }
    header: PageBar { title: qsTr("Оформить доступ"); page: page }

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

            AbstractButton {
                id: trialRow
                objectName: "trialRow"
                visible: page.trialOffered
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: 72
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: page.trialPlan ? page.trialTitle(page.trialPlan.days) : ""
                onClicked: page._startTrial()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: AppTheme.cardRadius
                    color: trialRow.hovered && !Vpn.session.busy ? Qt.lighter(AppTheme.secondaryContainer, 1.08) : AppTheme.secondaryContainer
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -3
                        radius: parent.radius + 3
                        color: "transparent"
                        border.width: 2
                        border.color: AppTheme.onSurface
                        visible: trialRow.visualFocus
                    }
                }
                contentItem: RowLayout {
                    spacing: 12
                    Icon { name: "gift"; color: AppTheme.onPrimary; Layout.preferredWidth: 28; Layout.preferredHeight: 28 }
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
                        Label { text: qsTr("Без оплаты"); color: AppTheme.onPrimary; opacity: 0.75; font.pixelSize: 12 }
                    }
                    Icon { visible: !Vpn.session.busy; name: "chevron"; color: AppTheme.onPrimary; Layout.preferredWidth: 20; Layout.preferredHeight: 20 }
                    ProgressRing { visible: Vpn.session.busy; implicitWidth: 20; implicitHeight: 20; strokeWidth: 2; color: AppTheme.onPrimary }
                }
            }

            Label {
                visible: page.trialOffered
                Layout.leftMargin: 16
                Layout.topMargin: 8
                text: qsTr("Платные тарифы")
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
                    onPay: page._pay(plan) // qmllint disable unqualified
                }
            }

            Label {
                objectName: "plansError"
                visible: Vpn.error !== ""
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: Vpn.error
                textFormat: Text.PlainText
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
                text: qsTr("Выбери способ оплаты")
                color: AppTheme.onSurface
                font.pixelSize: 17
                font.weight: Font.DemiBold
            }
            Repeater {
                objectName: "methodRows"
                model: paymentMethods
                delegate: ListRow {
                    required property string symbol
                    required property string method
                    required title
                    required subtitle
                    Layout.fillWidth: true
                    iconName: symbol
                    iconColor: AppTheme.primary
                    onClicked: methodSheet.choose(method) // qmllint disable unqualified
                }
            }
            Item { Layout.preferredHeight: 16 }
        }
    }

    CardPaymentDialog {
        id: cardDialog
        objectName: "cardDialog"
    }

    ThemedDialog {
        id: invoiceDialog
        objectName: "invoiceDialog"
        title: qsTr("Счёт создан")
        contentItem: Label {
            text: qsTr("Оплати счёт в открывшемся окне. После оплаты доступ активируется автоматически — вернись и нажми «Проверить».")
            color: AppTheme.muted
            wrapMode: Text.Wrap
        }
        initialFocus: invoiceButtons.confirmButton
        footer: DialogButtons {
            id: invoiceButtons
            cancelText: qsTr("Закрыть")
            confirmText: qsTr("Проверить")
            confirmButton.objectName: "checkButton"
            confirmEnabled: !page._checking
            onCanceled: invoiceDialog.close()
            onConfirmed: page._check()
        }
    }

    SnackBar { id: snackBar }
}
