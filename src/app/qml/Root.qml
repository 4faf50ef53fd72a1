import QtQuick
import Quellarion

// The first screen of the navigation: splash while the controller starts,
// the promotional screen until it is accepted, then the home screen.
// Only `loading` and `onboardingSeen` decide; `screen` changes value (and so
// the loader reloads) only when one of them does.
Item {
    id: root

    readonly property string screen: Vpn.loading ? "splash"
                                   : Vpn.onboardingSeen ? "home" : "promo"

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: root.screen === "splash" ? splash
                       : root.screen === "home" ? home : promo
    }

    Component { id: splash; Splash {} }
    Component { id: home; HomeScreen {} }
    Component { id: promo; PromoScreen { onStart: Vpn.runMarkOnboardingSeen() } }
}
