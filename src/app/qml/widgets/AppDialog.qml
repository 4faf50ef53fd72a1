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
    property string confirmText: "OK"
    property string cancelText: ""
    property bool destructive: false

    width: Math.min(parent ? parent.width - 48 : 340, 360)
    topPadding: 20

    contentItem: Label {
        text: dialog.text
        color: AppTheme.muted
        wrapMode: Text.Wrap
        font.pointSize: 11
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            font.capitalization: Font.MixedCase
            visible: dialog.cancelText !== ""
            text: dialog.cancelText
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            font.capitalization: Font.MixedCase
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            text: dialog.confirmText
            flat: true
            Material.foreground: dialog.destructive ? AppTheme.error : AppTheme.primary
            onClicked: dialog.accept()
        }
    }
}
