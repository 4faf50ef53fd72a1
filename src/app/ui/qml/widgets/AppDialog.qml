import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Controls.Material
import Quellarion

// A modal dialog in the theme's shape: title, text and up to two actions.
// `accepted` fires for the confirming action, `rejected` for the other one
// or a dismissal.
ThemedDialog {
    id: dialog

    property string text
    property string confirmText: qsTr("OK")
    property string cancelText: ""
    property bool destructive: false

    width: Math.min(parent ? parent.width - 48 : 340, 360)
    topPadding: 20
    // A destructive action is never one stray Enter away.
    initialFocus: destructive ? buttons.cancelButton : buttons.confirmButton

    contentItem: Label {
        text: dialog.text
        // It may quote a link's host: never read as markup.
        textFormat: Text.PlainText
        color: AppTheme.muted
        wrapMode: Text.Wrap
        font.pointSize: 11
    }
    footer: DialogButtons {
        id: buttons
        cancelText: dialog.cancelText
        confirmText: dialog.confirmText
        destructive: dialog.destructive
        onCanceled: dialog.reject()
        onConfirmed: dialog.accept()
    }
}
