import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// One paid plan: title, price line, bonus days and the pay button.
Rectangle {
    id: card

    property var plan: ({})
    signal pay()

    implicitHeight: column.implicitHeight + 32
    radius: AppTheme.cardRadius
    color: AppTheme.surface
    border.color: AppTheme.outline
    border.width: AppTheme.outlineWidth

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 6
        Label {
            text: card.plan.title || ""
            textFormat: Text.PlainText
            color: AppTheme.onSurface
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "priceLine"
            text: qsTr("%1 ₽ · %n дней", "", card.plan.days).arg(card.plan.priceRub)
            color: AppTheme.muted
        }
        Label {
            objectName: "bonusLine"
            visible: card.plan.bonusDays >= 1
            text: qsTr("+%n дней в подарок", "", card.plan.bonusDays)
            color: "#34D399"
            font.weight: Font.DemiBold
        }
        PrimaryButton {
            objectName: "payButton"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: qsTr("Оплатить")
            enabled: !Vpn.session.busy
            onClicked: card.pay()
        }
    }
}
