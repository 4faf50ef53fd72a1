import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// A one-field prompt. ask(title, hint, inputHints, resolve): resolve gets
// the trimmed text for "OK" (or Enter) and null for "Отмена" or a dismissal.
ThemedDialog {
    id: dialog

    property var resolver: null
    property var answer: null
    property string confirmText: qsTr("OK")
    property string text: ""

    initialFocus: field

    function ask(title, hint, inputHints, resolve) {
        dialog.title = title
        field.placeholderText = hint
        field.inputMethodHints = inputHints | Qt.ImhNoPredictiveText
        field.text = ""
        resolver = resolve
        answer = null
        open()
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
    footer: DialogButtons {
        confirmText: dialog.confirmText
        confirmButton.objectName: "promptConfirm"
        onCanceled: dialog.close()
        onConfirmed: dialog.submit()
    }
}
