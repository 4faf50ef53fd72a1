import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The in-app support chat: quick fixes, typed questions to the backend's
// assistant and the hand-over to the support staff with a contact.
Page {
    id: page
    objectName: "supportScreen"

    readonly property var quickActions: [
        { action: "access", label: "📩 Не пришёл доступ" },
        { action: "refresh", label: "🔌 Не подключается" },
        { action: "payment", label: "💳 Оплатил, нет доступа" },
        { action: "nodes", label: "🐢 Тормозит / обрывает" }
    ]
    readonly property string handOverHint: "Можешь передать вопрос команде — нажми кнопку ниже, с тобой свяжутся."

    property var _life: ({ alive: true })
    property bool _aiEnabled: false
    property bool _sending: false
    // Set after a typed message failed: the hand-over button is offered too.
    property bool _offerHandOver: false

    function _addMessage(fromUser, text) {
        messages.append({ fromUser: fromUser, text: text })
        Qt.callLater(() => { if (page._life.alive) list.scrollToEnd() })
    }

    function _finish(answer) {
        if (!_life.alive) return
        _addMessage(false, answer.text)
        _sending = false
    }

    function _runFix(action, label) {
        if (_sending) return
        _addMessage(true, label)
        _sending = true
        const life = _life
        api.runFix(action, "").then(answer => { if (life.alive) page._finish(answer) })
    }

    function _send() {
        const text = input.text.trim()
        if (text === "" || _sending) return
        input.text = ""
        _addMessage(true, text)
        _sending = true
        const life = _life
        api.runMessage(text).then(answer => {
            if (!life.alive) return
            if (!answer.ok) {
                page._offerHandOver = true
                page._finish({ text: answer.text + "\n\n" + page.handOverHint })
            } else {
                page._finish(answer)
            }
        })
    }

    function _askContact() {
        return new Promise(resolve => {
            contactDialog.ask("Как с тобой связаться?", "name@example.com или @username", Qt.ImhEmailCharactersOnly, resolve)
        })
    }

    function _escalate() {
        if (_sending) return
        const life = _life
        _askContact().then(contact => {
            if (contact === null || !life.alive) return
            page._addMessage(true, "Передать вопрос команде")
            page._sending = true
            api.runFix("escalate", contact).then(answer => { if (life.alive) page._finish(answer) })
        })
    }

    Component.onCompleted: {
        _addMessage(false, "Привет! Выбери проблему кнопкой ниже — попробую починить сразу.")
        const life = _life
        api.runStatus().then(enabled => { if (life.alive) page._aiEnabled = enabled })
    }
    Component.onDestruction: _life.alive = false
    StackView.onRemoved: _life.alive = false

    SupportClient { id: api }
    ListModel { id: messages; objectName: "messages" }

    background: Rectangle { color: AppTheme.background }
    header: PageBar { title: "Поддержка"; page: page }

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: 12
        spacing: 8

        ListView {
            id: list
            objectName: "messageList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            topMargin: 12
            bottomMargin: 12
            model: messages

            function scrollToEnd() {
                const target = Math.max(originY, contentHeight + originY - height + bottomMargin)
                scrollAnimation.to = target
                scrollAnimation.restart()
            }
            NumberAnimation {
                id: scrollAnimation
                target: list
                property: "contentY"
                duration: 250
                easing.type: Easing.OutCubic
            }

            delegate: ChatBubble {
                required property bool fromUser
                required property string text
                width: list.width
                mine: fromUser
                message: text
            }
        }

        ProgressRing {
            objectName: "sendingRing"
            Layout.alignment: Qt.AlignHCenter
            visible: page._sending
            implicitWidth: 20; implicitHeight: 20; strokeWidth: 2
            color: AppTheme.primary
        }

        Flow {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 6
            Repeater {
                objectName: "quickActions"
                model: page.quickActions
                delegate: Button { font.capitalization: Font.MixedCase
                    required property var modelData
                    text: modelData.label
                    font.pixelSize: 12
                    enabled: !page._sending
                    onClicked: page._runFix(modelData.action, modelData.label)
                    background: Rectangle {
                        implicitHeight: 36
                        radius: AppTheme.buttonRadius
                        color: parent.down ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                        border.width: AppTheme.outlineWidth
                        border.color: AppTheme.outline
                    }
                }
            }
        }

        RowLayout {
            objectName: "messageBar"
            visible: page._aiEnabled
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 8
            ScrollView {
                Layout.fillWidth: true
                Layout.maximumHeight: 96
                TextArea {
                    id: input
                    objectName: "messageField"
                    placeholderText: "Опиши проблему словами…"
                    wrapMode: TextEdit.Wrap
                    Keys.onReturnPressed: event => {
                        if (event.modifiers & Qt.ShiftModifier) event.accepted = false
                        else page._send()
                    }
                    Keys.onEnterPressed: page._send()
                }
            }
            PrimaryButton {
                objectName: "sendButton"
                text: "➤"
                enabled: !page._sending
                onClicked: page._send()
            }
        }

        Button { font.capitalization: Font.MixedCase
            objectName: "handOverButton"
            visible: !page._aiEnabled || page._offerHandOver
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            text: "🎧  Не помогло — передать команде"
            flat: true
            enabled: !page._sending
            onClicked: page._escalate()
            background: Rectangle { radius: AppTheme.buttonRadius; color: "transparent"; border.color: AppTheme.outline }
        }

        Button { font.capitalization: Font.MixedCase
            objectName: "logButton"
            Layout.alignment: Qt.AlignHCenter
            text: "📄  Журнал для поддержки"
            flat: true
            onClicked: if (page.StackView.view) page.StackView.view.push(Qt.resolvedUrl("LogScreen.qml"))
        }
    }

    TextPrompt {
        id: contactDialog
        objectName: "contactDialog"
        text: "Оставь e-mail или ник в Telegram — иначе мы не сможем ответить на обращение из приложения."
        confirmText: "Отправить"
    }
}
