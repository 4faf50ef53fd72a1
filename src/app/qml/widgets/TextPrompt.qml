import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// A one-field prompt. ask(title, hint, inputHints, resolve): resolve gets
// the trimmed text for "OK" (or Enter) and null for "Отмена" or a dismissal.
Dialog {
    id: dialog

    property var resolver: null
    property var answer: null
    property string confirmText: "OK"
    property string text: ""

    function ask(title, hint, inputHints, resolve) {
        dialog.title = title
        field.placeholderText = hint
        field.inputMethodHints = inputHints | Qt.ImhNoPredictiveText
        field.text = ""
        resolver = resolve
        answer = null
        open()
        field.forceActiveFocus()
    }

    function submit() {
        answer = field.text.trim()
        close()
    }

    onClosed: {
        const resolve = resolver
        resolver = null
        field.text = ""
        if (resolve) resolve(answer)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 340, 380)
    modal: true
    padding: 24
    background: Rectangle { radius: AppTheme.dialogRadius; color: AppTheme.surface }

    contentItem: ColumnLayout {
        spacing: 10
        Label {
            Layout.fillWidth: true
            visible: dialog.text !== ""
            text: dialog.text
            color: AppTheme.muted
            wrapMode: Text.Wrap
        }
        TextField {
            id: field
            objectName: "promptField"
            Layout.fillWidth: true
            onAccepted: dialog.submit()
        }
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button { font.capitalization: Font.MixedCase; text: "Отмена"; flat: true; onClicked: dialog.close() }
        PrimaryButton {
            objectName: "promptConfirm"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            text: dialog.confirmText
            onClicked: dialog.submit()
        }
    }
}
