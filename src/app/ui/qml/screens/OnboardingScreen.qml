import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// Takes a subscription link pasted by the user; closes once the link holds
// an active subscription, otherwise shows the controller's reason.
Page {
    id: page
    objectName: "onboardingScreen"

    function save() {
        if (Vpn.session.busy) return
        Pending.then(Vpn.runSetSubscriptionLink(linkField.text), ok => { if (ok) Navigator.leave(page) })
    }

    background: Rectangle { color: AppTheme.background }
    header: PageBar { title: qsTr("Вставить ссылку"); page: page }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 14
        Label {
            Layout.fillWidth: true
            text: qsTr("Уже есть ссылка-подписка? Вставь её сюда (начинается с https://). Ссылку выдаёт наш Telegram-бот или сайт — после оплаты доступа.")
            color: AppTheme.onSurface
            wrapMode: Text.Wrap
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(Math.max(linkField.implicitHeight, 64), 110)
            TextArea {
                id: linkField
                objectName: "linkField"
                placeholderText: "https://.../sub/..."
                wrapMode: TextEdit.WrapAnywhere
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                background: Rectangle { radius: 8; color: "transparent"; border.color: AppTheme.outline }
            }
        }
        Label {
            objectName: "errorLabel"
            Layout.fillWidth: true
            visible: Vpn.error !== ""
            text: Vpn.error
            textFormat: Text.PlainText
            color: AppTheme.error
            wrapMode: Text.Wrap
        }
        PrimaryButton {
            objectName: "saveButton"
            Layout.fillWidth: true
            enabled: !Vpn.session.busy
            text: Vpn.session.busy ? "" : qsTr("Сохранить")
            onClicked: page.save()
            ProgressRing {
                anchors.centerIn: parent
                visible: Vpn.session.busy
                implicitWidth: 20; implicitHeight: 20; strokeWidth: 2
                color: AppTheme.onSurface
            }
        }
        Item { Layout.fillHeight: true }
    }
}
