import QtQuick
import QtQuick.Controls
import Quellarion

// Placeholder: the home screen arrives with its own issue. It shows the
// controller's error text so a failed start is visible meanwhile.
Page {
    objectName: "homeScreen"
    background: Rectangle { color: AppTheme.background }

    Label {
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: AppTheme.muted
        text: Vpn.error !== "" ? Vpn.error : "Главный экран (заготовка)"
    }
}
