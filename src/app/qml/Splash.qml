import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

Rectangle {
    color: AppTheme.background

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 0

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Quellarion"
            color: "#E6EDF5"
            font.pointSize: 22
            font.bold: true
            font.letterSpacing: -0.3
        }
        Item { Layout.preferredHeight: 20 }
        ProgressRing {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 26
            Layout.preferredHeight: 26
            strokeWidth: 2.4
            color: AppTheme.primary
        }
        Item { Layout.preferredHeight: 16 }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Подготавливаем безопасное подключение…"
            color: "#8DA2BD"
            font.pointSize: 13
        }
    }
}
