import QtQuick
import QtQuick.Controls
import Quellarion

// The first screen of the navigation: splash while the controller starts,
// the promotional screen until it is accepted, then the home screen.
// Only `loading` and `onboardingSeen` decide; `screen` changes value (and so
// the loader reloads) only when one of them does.
// Deep links are handled here: a link that would replace the subscription or
// the account is confirmed by the user first (DeepLinkQueue decides).
Item {
    id: root

    readonly property string screen: Vpn.loading ? "splash"
                                   : Vpn.onboardingSeen ? "home" : "promo"

    // Links wait here for their turn and, where they replace what this
    // device holds or switch the tunnel off, for the user's answer.
    DeepLinkQueue {
        id: deepLinks
        objectName: "deepLinks"
        status: Vpn.session.status
        onQuestionAsked: question => {
            const dialog = root._linkConfirmation()
            dialog.text = question
            dialog.open()
        }
        onRunRequested: text => Pending.then(Vpn.runHandleDeepLink(text), outcome => {
            const message = deepLinks.outcomeMessage(outcome)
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
                title: qsTr("Открыть ссылку?"),
                cancelText: qsTr("Отмена"),
                confirmText: qsTr("Продолжить")
            })
        return linkConfirmationLoader.item
    }

    function _snackBar() {
        if (!snackBarLoader.item)
            snackBarLoader.setSource("widgets/SnackBar.qml", { objectName: "rootSnackBar" })
        return snackBarLoader.item
    }

    // The links the program was started with, once the root is built.
    Timer {
        interval: 0
        running: true
        onTriggered: {
            for (const link of DeepLinkSource.start()) deepLinks.offer(link)
        }
    }

    Connections {
        target: DeepLinkSource
        function onReceived(text) { deepLinks.offer(text) }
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
        function onAccepted() { deepLinks.answer(true) }
        function onRejected() { deepLinks.answer(false) }
        function onClosed() { deepLinks.questionClosed() }
    }

    Loader { id: snackBarLoader }
}
