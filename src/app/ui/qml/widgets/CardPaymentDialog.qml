import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// Card payment options: automatic renewal and, with it, the receipt e-mail.
// ask(resolve) opens it; resolve gets {email, recurrent} or null.
ThemedDialog {
    id: dialog

    property var resolver: null
    property var choice: null
    property string errorText: ""

    function ask(resolve) {
        resolver = resolve
        choice = null
        errorText = ""
        renewal.checked = false
        emailField.text = ""
        open()
    }

    function proceed() {
        const email = emailField.text.trim()
        if (renewal.checked && !ReceiptEmail.looksLikeEmail(email)) {
            errorText = qsTr("Укажи корректный e-mail")
            return
        }
        choice = { email: renewal.checked ? email : "", recurrent: renewal.checked }
        close()
    }

    onClosed: {
        const resolve = resolver
        resolver = null
        emailField.text = ""
        errorText = ""
        if (resolve) resolve(choice)
    }

    title: qsTr("Оплата картой / СБП")
    initialFocus: renewal

    contentItem: ColumnLayout {
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label { text: qsTr("Продлевать автоматически"); color: AppTheme.onSurface }
                Label { text: qsTr("Можно отключить в любой момент"); color: AppTheme.muted; font.pixelSize: 12 }
            }
            ToggleSwitch { id: renewal; objectName: "renewalSwitch" }
        }
        TextField {
            id: emailField
            objectName: "emailField"
            Layout.fillWidth: true
            visible: renewal.checked
            placeholderText: qsTr("E-mail для чека")
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        }
        Label {
            objectName: "emailError"
            visible: renewal.checked && dialog.errorText !== ""
            text: dialog.errorText
            textFormat: Text.PlainText
            color: AppTheme.error
            font.pixelSize: 12
        }
    }
    footer: DialogButtons {
        confirmText: qsTr("Перейти к оплате")
        confirmButton.objectName: "proceedButton"
        onCanceled: dialog.close()
        onConfirmed: dialog.proceed()
    }
}
