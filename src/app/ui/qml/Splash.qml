import QtQuick
import QtQuick.Controls
import Quellarion

// Shown while the controller starts. It is the first frame the user sees, so
// it loads nothing beyond what the window itself needs, and draws nothing the
// window does not: the page background is the window's own colour.
Item {

    // The ring appears only once the wait is noticeable. Most starts end
    // before that, and building it would delay the first frame; it loads by
    // file, so not even its type is compiled before it is due.
    Timer {
        interval: 400
        running: true
        onTriggered: ring.setSource("widgets/ProgressRing.qml", { strokeWidth: 2.4, color: AppTheme.primary })
    }

    Column {
        anchors.centerIn: parent

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Quellarion"
            color: "#E6EDF5"
            font.pointSize: 22
            font.bold: true
            font.letterSpacing: -0.3
        }
        Item { width: 1; height: 20 }
        Loader {
            id: ring
            objectName: "splashRing"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 26
            height: 26
        }
        Item { width: 1; height: 16 }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Подготавливаем безопасное подключение…")
            color: "#8DA2BD"
            font.pointSize: 13
        }
    }
}
