import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The bottom row of a dialog: the dismissing text button and the filled
// confirming one, on one baseline at the right.
RowLayout {
    id: buttons

    property string cancelText: qsTr("Отмена")
    property string confirmText: qsTr("OK")
    property bool confirmEnabled: true
    property bool destructive: false
    property alias confirmButton: confirm
    property alias cancelButton: cancel

    signal canceled()
    signal confirmed()

    spacing: 8

    Item { Layout.fillWidth: true; Layout.leftMargin: 16 }
    TextButton {
        id: cancel
        objectName: "dialogCancel"
        Layout.bottomMargin: 16
        visible: buttons.cancelText !== ""
        text: buttons.cancelText
        onClicked: buttons.canceled()
    }
    PrimaryButton {
        id: confirm
        objectName: "dialogConfirm"
        Layout.rightMargin: 20
        Layout.bottomMargin: 16
        text: buttons.confirmText
        enabled: buttons.confirmEnabled
        tint: buttons.destructive ? AppTheme.error : AppTheme.primary
        onClicked: buttons.confirmed()
    }
}
