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
        { action: "access", label: qsTr("📩 Не пришёл доступ") },
        { action: "refresh", label: qsTr("🔌 Не подключается") },
        { action: "payment", label: qsTr("💳 Оплатил, нет доступа") },
        { action: "nodes", label: qsTr("🐢 Тормозит / обрывает") }
    ]
    readonly property string handOverHint: qsTr("Можешь передать вопрос команде — нажми кнопку ниже, с тобой свяжутся.")

    property bool _aiEnabled: false
    property bool _sending: false
    // Set after a typed message failed: the hand-over button is offered too.
    property bool _offerHandOver: false

    function _addMessage(fromUser, text) {
        messages.append({ fromUser: fromUser, text: text })
        list.followEnd = true
        scrollSoon.restart()
    }

    function _finish(answer) {
        _addMessage(false, answer.text)
        _sending = false
    }

    function _runFix(action, label) {
        if (_sending) return
        _addMessage(true, label)
        _sending = true
        Pending.then(api.runFix(action, ""), answer => page._finish(answer))
    }

    function _send() {
        const text = input.text.trim()
        if (text === "" || _sending) return
        input.text = ""
        _addMessage(true, text)
        _sending = true
        Pending.then(api.runMessage(text), answer => {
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
            contactDialog.ask(qsTr("Как с тобой связаться?"), qsTr("name@example.com или @username"), Qt.ImhEmailCharactersOnly, resolve)
        })
    }

    function _escalate() {
        if (_sending) return
        _askContact().then(contact => {
            if (contact === null) return
            page._addMessage(true, qsTr("Передать вопрос команде"))
            page._sending = true
            Pending.then(api.runFix("escalate", contact), answer => page._finish(answer))
        })
    }

    Component.onCompleted: {
        _addMessage(false, qsTr("Привет! Выбери проблему кнопкой ниже — попробую починить сразу."))
        Pending.then(api.runStatus(), enabled => page._aiEnabled = enabled)
    }

    SupportClient { id: api }
    ListModel { id: messages; objectName: "messages" }

    background: Rectangle { color: AppTheme.background }
    header: PageBar { title: qsTr("Поддержка"); page: page }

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

            // Set by a new message until the list has reached its end, so a
            // bubble whose height settles after the first scroll (a long
            // answer laid out late) is still brought fully into view.
            property bool followEnd: false

            function scrollToEnd() {
                // The new bubble has to be laid out before the end is known.
                forceLayout()
                const target = Math.max(originY - topMargin, contentHeight + originY - height + bottomMargin)
                if (scrollAnimation.running && scrollAnimation.to === target) return
                scrollAnimation.to = target
                scrollAnimation.restart()
            }
            onContentHeightChanged: {
                if (followEnd) scrollSoon.restart()
            }
            onMovementStarted: followEnd = false
            // Scrolls after the current layout pass; it goes with the list,
            // so a late scroll never reaches a closed screen.
            Timer { id: scrollSoon; interval: 0; onTriggered: list.scrollToEnd() }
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
                width: ListView.view.width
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
            enabled: !page._sending
            Repeater {
                objectName: "quickActions"
                model: page.quickActions
                delegate: Button { font.capitalization: Font.MixedCase
                    id: quick
                    required property var modelData
                    text: modelData.label
                    font.pixelSize: 12
                    hoverEnabled: true
                    onClicked: page._runFix(modelData.action, modelData.label) // qmllint disable unqualified
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    background: Rectangle {
                        implicitHeight: 36
                        radius: AppTheme.buttonRadius
                        color: "transparent"
                        border.width: AppTheme.outlineWidth
                        border.color: AppTheme.outline
                        FocusRing { control: quick; radius: parent.radius }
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
                    placeholderText: qsTr("Опиши проблему словами…")
                    wrapMode: TextEdit.Wrap
                    Keys.onReturnPressed: event => {
                        if (event.modifiers & Qt.ShiftModifier) event.accepted = false
                        else page._send()
                    }
                    Keys.onEnterPressed: page._send()
                }
            }
            IconButton {
                id: sendButton
                objectName: "sendButton"
                iconName: "send"
                tip: qsTr("Отправить")
                tint: AppTheme.onPrimary
                enabled: !page._sending
                onClicked: page._send()
                background: Rectangle {
                    implicitWidth: 44
                    implicitHeight: 44
                    radius: AppTheme.buttonRadius
                    color: !sendButton.enabled ? Qt.rgba(1, 1, 1, 0.12) : sendButton.hovered ? Qt.lighter(AppTheme.primary, 1.08) : AppTheme.primary
                    FocusRing { control: sendButton; radius: parent.radius; ringColor: AppTheme.onSurface }
                }
            }
        }

        GlyphButton {
            objectName: "handOverButton"
            visible: !page._aiEnabled || page._offerHandOver
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            iconName: "support"
            text: qsTr("Не помогло — передать команде")
            enabled: !page._sending
            onClicked: page._escalate()
        }

        TextButton {
            objectName: "logButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Журнал для поддержки")
            onClicked: Navigator.open(page, "LogScreen.qml")
        }
    }

    TextPrompt {
        id: contactDialog
        objectName: "contactDialog"
        text: qsTr("Оставь e-mail или ник в Telegram — иначе мы не сможем ответить на обращение из приложения.")
        confirmText: qsTr("Отправить")
    }
}
