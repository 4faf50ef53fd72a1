import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The access code for carrying the account over, restore from a code,
// recovery bindings (e-mail, Telegram) and access by e-mail.
Page {
    id: page
    objectName: "recoveryScreen"

    property string _code: ""

    function _notice(text) { snackBar.show(text, 4000) }
    function _errorOr(fallback) { return Vpn.error !== "" ? Vpn.error : fallback }

    function _prompt(title, hint, hints) {
        return new Promise(resolve => { prompt.ask(title, hint, hints, resolve) })
    }

    function copyCode() {
        if (_code === "") return
        Clipboard.setSecretText(_code)
        _notice(qsTr("Код скопирован"))
    }

    function restore() {
        // The notice goes to the screen below: this one's would close with it.
        Pending.then(Vpn.runRestoreByCode(codeField.text), ok => {
            if (ok) Navigator.leave(page, qsTr("Аккаунт восстановлен"))
        })
    }

    function recoverByEmail() {
        _prompt(qsTr("Восстановить по почте"), "name@example.com", Qt.ImhEmailCharactersOnly).then(email => {
            if (!email) return
            Pending.then(Vpn.runRecoverByEmail(email), ok => {
                _notice(ok ? qsTr("Если почта привязана — выслали ссылку-доступ на неё") : _errorOr(qsTr("Ошибка")))
            })
        })
    }

    function bindEmail() {
        let email = ""
        _prompt(qsTr("Привязать почту"), "name@example.com", Qt.ImhEmailCharactersOnly).then(entered => {
            if (!entered) return
            email = entered
            Pending.then(Vpn.runLinkEmailRequest(email), sent => {
                if (!sent) {
                    _notice(_errorOr(qsTr("Не удалось отправить код")))
                    return
                }
                _prompt(qsTr("Код из письма"), "000000", Qt.ImhDigitsOnly).then(code => {
                    if (!code) return
                    Pending.then(Vpn.runLinkEmailConfirm(email, code), ok => {
                        _notice(ok ? qsTr("Почта привязана ✓") : _errorOr(qsTr("Неверный код")))
                    })
                })
            })
        })
    }

    // The Telegram app when the system has it, the web link otherwise.
    function bindTelegram() {
        Pending.then(Vpn.runTelegramLinkUrl(), url => {
            if (!url) {
                _notice(qsTr("Сначала оформи или восстанови подписку"))
                return
            }
            const appLink = UrlOpener.telegramAppLink(url, false)
            if (appLink !== "" && UrlOpener.canOpen(appLink) && UrlOpener.open(appLink)) return
            UrlOpener.openWeb(url)
        })
    }

    Component.onCompleted: {
        Pending.then(Vpn.runAccountCode(), code => page._code = code)
        Vpn.runLoadLinkStatus()
    }

    background: Rectangle { color: AppTheme.background }
    header: PageBar { title: qsTr("Код доступа"); page: page }

    PageScrollView {
        anchors.fill: parent

        ColumnLayout {
            x: 16
            width: parent.width - 32
            spacing: 10

            Item { Layout.preferredHeight: 4 }
            Label { text: qsTr("Ваш код доступа"); font.bold: true; color: AppTheme.onSurface }
            Label {
                Layout.fillWidth: true
                text: qsTr("Сохраните его. На другом устройстве вставьте этот код, чтобы перенести подписку.")
                color: AppTheme.muted
                wrapMode: Text.Wrap
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: codeRow.implicitHeight + 20
                radius: AppTheme.cardRadius
                color: AppTheme.surface
                border.width: AppTheme.outlineWidth
                border.color: AppTheme.outline
                RowLayout {
                    id: codeRow
                    anchors.fill: parent
                    anchors.margins: 10
                    anchors.leftMargin: 18
                    TextEdit {
                        objectName: "codeText"
                        Layout.fillWidth: true
                        readOnly: true
                        selectByMouse: true
                        text: page._code !== "" ? page._code : "—"
                        color: AppTheme.onSurface
                        font.family: "monospace"
                        wrapMode: TextEdit.WrapAnywhere
                    }
                    IconButton {
                        objectName: "copyButton"
                        iconName: "copy"
                        tip: qsTr("Скопировать код")
                        tint: AppTheme.primary
                        enabled: page._code !== ""
                        onClicked: page.copyCode()
                    }
                }
            }

            Divider { Layout.topMargin: 6; Layout.bottomMargin: 6 }
            Label { text: qsTr("Восстановить на этом устройстве"); font.bold: true; color: AppTheme.onSurface }
            Label {
                Layout.fillWidth: true
                text: qsTr("Вставьте код доступа с другого устройства. Текущая привязка будет заменена.")
                color: AppTheme.muted
                wrapMode: Text.Wrap
            }
            TextArea {
                id: codeField
                objectName: "codeField"
                Layout.fillWidth: true
                Layout.maximumHeight: 90
                placeholderText: qsTr("Код доступа")
                wrapMode: TextEdit.WrapAnywhere
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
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
                objectName: "restoreButton"
                Layout.fillWidth: true
                enabled: !Vpn.session.busy
                text: Vpn.session.busy ? "" : qsTr("Восстановить")
                onClicked: page.restore()
                ProgressRing {
                    anchors.centerIn: parent
                    visible: Vpn.session.busy
                    implicitWidth: 20; implicitHeight: 20; strokeWidth: 2
                    color: AppTheme.onSurface
                }
            }

            Divider { Layout.topMargin: 6; Layout.bottomMargin: 6 }
            Label { text: qsTr("Привязки для восстановления"); font.bold: true; color: AppTheme.onSurface }
            Label {
                Layout.fillWidth: true
                text: qsTr("Привяжите почту и Telegram — по ним доступ можно вернуть, даже если потеряете код и ссылку. Ни один оплаченный день не пропадёт.")
                color: AppTheme.muted
                wrapMode: Text.Wrap
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: bindings.implicitHeight + 16
                radius: AppTheme.cardRadius
                color: AppTheme.surface
                border.width: AppTheme.outlineWidth
                border.color: AppTheme.outline
                ColumnLayout {
                    id: bindings
                    anchors.fill: parent
                    anchors.margins: 8
                    RowLayout {
                        Layout.fillWidth: true
                        Icon { name: "mail"; Layout.leftMargin: 10; Layout.rightMargin: 4; Layout.preferredWidth: 22; Layout.preferredHeight: 22 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label { text: qsTr("Почта"); color: AppTheme.onSurface }
                            Label {
                                objectName: "emailState"
                                text: Vpn.linkedEmail !== "" ? Vpn.linkedEmail : qsTr("Не привязана")
                                color: AppTheme.muted
                                font.pixelSize: 12
                            }
                        }
                        Item { Layout.fillWidth: true }
                        TextButton {
                            objectName: "emailButton"
                            enabled: !Vpn.session.busy
                            text: Vpn.linkedEmail !== "" ? qsTr("Изменить") : qsTr("Привязать")
                            onClicked: page.bindEmail()
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Icon { name: "send"; Layout.leftMargin: 10; Layout.rightMargin: 4; Layout.preferredWidth: 22; Layout.preferredHeight: 22 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Label { text: "Telegram"; color: AppTheme.onSurface }
                            Label {
                                objectName: "telegramState"
                                text: Vpn.telegramLinked ? qsTr("Привязан") : qsTr("Не привязан")
                                color: AppTheme.muted
                                font.pixelSize: 12
                            }
                        }
                        Item { Layout.fillWidth: true }
                        TextButton {
                            objectName: "telegramButton"
                            enabled: !Vpn.telegramLinked
                            text: Vpn.telegramLinked ? qsTr("Готово") : qsTr("Привязать")
                            onClicked: page.bindTelegram()
                        }
                    }
                }
            }
            GlyphButton {
                objectName: "recoverByEmailButton"
                look: "flat"
                iconName: "restore"
                enabled: !Vpn.session.busy
                text: qsTr("Восстановить доступ по почте")
                onClicked: page.recoverByEmail()
            }
            Item { Layout.preferredHeight: 16 }
        }
    }

    TextPrompt { id: prompt; objectName: "prompt" }
    SnackBar { id: snackBar; objectName: "snackBar" }
}
