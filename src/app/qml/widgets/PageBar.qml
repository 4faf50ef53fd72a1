import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The app bar of a pushed page: a back arrow that pops the page and a title.
ToolBar {
    id: bar

    property string title
    property Item page: parent

    background: Rectangle { color: AppTheme.background }
    RowLayout {
        anchors.fill: parent
        spacing: 4
        ToolButton {
            text: "←"
            font.pointSize: 16
            onClicked: if (bar.page && bar.page.StackView.view) bar.page.StackView.view.pop()
        }
        Label {
            Layout.fillWidth: true
            text: bar.title
            color: AppTheme.onSurface
            font.pixelSize: AppTheme.appBarTitleSize
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
    }
}
