import QtQuick
import QtQuick.Controls
import Quellarion

// The app bar of a pushed page: a back arrow that pops the page and the
// title centred on the bar. Esc goes back too, while the page is the one
// shown and no dialog or sheet is open over it (those take Esc first).
ToolBar {
    id: bar

    property string title
    property Item page: parent

    implicitHeight: 56
    background: Rectangle { color: AppTheme.background }

    function goBack() {
        if (page) Navigator.leave(page)
    }

    Shortcut {
        sequence: "Esc"
        enabled: bar.page !== null && bar.page.StackView.status === StackView.Active
        onActivated: bar.goBack()
    }

    IconButton {
        id: back
        objectName: "backButton"
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        iconName: "back"
        tip: qsTr("Назад")
        onClicked: bar.goBack()
    }
    Label {
        objectName: "pageTitle"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * (back.width + 12))
        text: bar.title
        color: AppTheme.onSurface
        font.pixelSize: AppTheme.appBarTitleSize
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
    }
}
