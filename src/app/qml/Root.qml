import QtQuick
import QtQuick.Controls
import Quellarion

// The first screen of the navigation: splash while the controller starts,
// the promotional screen until it is accepted, then the home screen.
// Only `loading` and `onboardingSeen` decide; `screen` changes value (and so
// the loader reloads) only when one of them does.
// Deep links are handled here: a link that would replace the subscription or
// the account is confirmed by the user first.
Item {
    id: root

    readonly property string screen: Vpn.loading ? "splash"
                                   : Vpn.onboardingSeen ? "home" : "promo"

    function outcomeMessage(outcome) {
        switch (outcome) {
        case 1: return "Подписка из ссылки активирована"
        case 2: return "Не удалось активировать ссылку"
        case 3: return "Аккаунт восстановлен"
        case 4: return "Не удалось восстановить аккаунт"
        case 5: return "Статус подписки обновлён"
        default: return ""
        }
    }

    // The question for links that replace what this device holds or switch
    // the tunnel off (any web page can open a link); "" for links that do
    // not (payment return, a toggle that connects, unknown). The link parser
    // decides what a link is, so the question and the action never differ.
    function confirmationFor(text) {
        switch (DeepLinkSource.kind(text)) {
        case "subscription":
            return "Ссылка заменит текущую подписку на этом устройстве подпиской с сервера "
                   + (DeepLinkSource.subscriptionHost(text) || "без адреса") + ". Продолжить?"
        case "restore": return "Код из ссылки заменит текущий аккаунт на этом устройстве. Продолжить?"
        case "toggle":
            return Vpn.status === VpnStatus.Connected || Vpn.status === VpnStatus.Connecting
                   ? "Ссылка отключит VPN. Продолжить?" : ""
        default: return ""
        }
    }

    // The link whose question is open; "" when none is. It stays set until
    // the dialog has closed, so a link arriving meanwhile waits its turn.
    property string askedLink: ""
    // Links waiting for their question while another one is open.
    property var _waitingLinks: []

    function _initDeepLinks() {
        for (const link of DeepLinkSource.start()) _handleDeepLink(link)
    }

    function _handleDeepLink(text) {
        if (askedLink !== "") {
            _waitingLinks.push(text)
            return
        }
        const question = confirmationFor(text)
        if (question === "") {
            _runDeepLink(text)
            return
        }
        askedLink = text
        const dialog = _linkConfirmation()
        dialog.text = question
        dialog.open()
    }

    function _linkAnswered(accepted) {
        if (accepted) _runDeepLink(askedLink)
    }

    function _nextLink() {
        askedLink = ""
        if (_waitingLinks.length > 0) _handleDeepLink(_waitingLinks.shift())
    }

    function _runDeepLink(text) {
        Pending.then(Vpn.runHandleDeepLink(text), outcome => {
            const message = root.outcomeMessage(outcome)
            if (message !== "") root._snackBar().show(message, 3000)
        })
    }

    // The link question and the notice bar are popups that most runs never
    // show. They are loaded by file on first use: compiling them before the
    // first frame cost the start-up more than the whole splash.
    function _linkConfirmation() {
        if (!linkConfirmationLoader.item)
            linkConfirmationLoader.setSource("widgets/AppDialog.qml", {
                objectName: "linkConfirmation",
                title: "Открыть ссылку?",
                cancelText: "Отмена",
                confirmText: "Продолжить"
            })
        return linkConfirmationLoader.item
    }

    function _snackBar() {
        if (!snackBarLoader.item)
            snackBarLoader.setSource("widgets/SnackBar.qml", { objectName: "rootSnackBar" })
        return snackBarLoader.item
    }

    // The links the program was started with, once the root is built.
    Timer { interval: 0; running: true; onTriggered: root._initDeepLinks() }

    Connections {
        target: DeepLinkSource
        function onReceived(text) { root._handleDeepLink(text) }
    }

    // Screens by file, so only the one shown is compiled: the splash is
    // drawn before the home and promotional screens are loaded.
    Loader {
        id: content
        anchors.fill: parent
        source: root.screen === "splash" ? "Splash.qml"
              : root.screen === "home" ? "screens/HomeScreen.qml" : "screens/PromoScreen.qml"
    }

    Connections {
        target: content.item
        ignoreUnknownSignals: true
        function onStart() { Vpn.runMarkOnboardingSeen() }
    }

    Loader { id: linkConfirmationLoader }

    Connections {
        target: linkConfirmationLoader.item
        function onAccepted() { root._linkAnswered(true) }
        function onRejected() { root._linkAnswered(false) }
        function onClosed() { root._nextLink() }
    }

    Loader { id: snackBarLoader }
}
