import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The subscription at a glance. With access: its end and location count,
// renewal, the exit location and deletion. Without: the ways to get access.
// Actions that leave the card are signals; the home screen handles them.
Rectangle {
    id: card

    property var snackBar

    signal openPlans()
    signal openOnboarding()
    signal deleteRequested()
    signal cancelAutopayRequested()

    readonly property bool active: Vpn.subscriptionActive
    readonly property string subtitle: HomeFormat.subscriptionSubtitle(Vpn.expiresAt, Vpn.nodes.countryCount)

    radius: AppTheme.cardRadius
    color: Qt.rgba(AppTheme.surface.r, AppTheme.surface.g, AppTheme.surface.b, 0.85)
    border.width: AppTheme.outlineWidth
    border.color: AppTheme.outline
    implicitHeight: active ? activeForm.implicitHeight + 16 : inactiveForm.implicitHeight + 36

    // Reports the cancellation's outcome as long as the card is still part
    // of the interface (even under another page).
    function cancelAutopay() {
        Pending.then(Vpn.runCancelAutopay(), function(ok) {
            if (card.snackBar)
                card.snackBar.show(ok ? qsTr("Автопродление отключено") : qsTr("Не удалось отключить — попробуйте позже"))
        })
    }

    component CardDivider: Divider {
        Layout.leftMargin: 16
        Layout.rightMargin: 16
    }

    component CardRow: ItemDelegate {
        id: cardRow
        property string iconName
        property color iconColor: "#34D399"
        property string title
        property color titleColor: AppTheme.onSurface
        property string subtitle
        property alias trailing: trailingSlot.data
        Layout.fillWidth: true
        padding: 6
        leftPadding: 16
        rightPadding: 8
        hoverEnabled: true
        // Only rows that act on a press take the keyboard's focus.
        focusPolicy: trailingSlot.children.length === 0 ? Qt.StrongFocus : Qt.NoFocus
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Accessible.name: title
        background: FocusRing { control: cardRow; radius: 12 }
        contentItem: RowLayout {
            spacing: 10
            Item {
                Layout.preferredWidth: 28
                Layout.preferredHeight: 24
                Icon {
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    name: cardRow.iconName
                    color: cardRow.iconColor
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: cardRow.title
                    color: cardRow.titleColor
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    visible: cardRow.subtitle !== ""
                    text: cardRow.subtitle
                    color: AppTheme.muted
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
            }
            Item {
                id: trailingSlot
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
            }
        }
    }

    ColumnLayout {
        id: activeForm
        objectName: "activeForm"
        visible: card.active
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 8
        spacing: 0

        CardRow {
            objectName: "subscriptionRow"
            iconName: "shieldCheck"
            title: qsTr("Подписка активна")
            subtitle: card.subtitle
            trailing: GlyphButton {
                objectName: "renewButton"
                look: "flat"
                text: qsTr("Продлить")
                onClicked: card.openPlans()
            }
        }
        CardDivider { visible: renewalRow.visible }
        CardRow {
            id: renewalRow
            objectName: "renewalRow"
            visible: Vpn.autoRenew
            iconName: "renew"
            title: qsTr("Автопродление включено")
            subtitle: qsTr("Спишется автоматически перед концом срока")
            trailing: GlyphButton {
                objectName: "cancelAutopayButton"
                look: "flat"
                text: qsTr("Отключить")
                onClicked: card.cancelAutopayRequested()
            }
        }
        CardDivider {}
        CurrentLocationTile {
            objectName: "locationTile"
            Layout.fillWidth: true
            snackBar: card.snackBar
        }
        CardDivider {}
        CardRow {
            objectName: "deleteRow"
            iconName: "trash"
            iconColor: AppTheme.error
            title: qsTr("Удалить подписку")
            titleColor: AppTheme.error
            onClicked: card.deleteRequested()
        }
    }

    ColumnLayout {
        id: inactiveForm
        objectName: "inactiveForm"
        visible: !card.active
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        anchors.topMargin: 20
        spacing: 12

        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Нет активной подписки")
            color: AppTheme.onSurface
            font.pixelSize: 16
        }
        GlyphButton {
            objectName: "buyButton"
            Layout.fillWidth: true
            look: "filled"
            iconName: "cart"
            text: qsTr("Оформить доступ")
            onClicked: card.openPlans()
        }
        GlyphButton {
            objectName: "haveLinkButton"
            Layout.fillWidth: true
            iconName: "link"
            text: qsTr("У меня есть ссылка")
            onClicked: card.openOnboarding()
        }
    }
}
