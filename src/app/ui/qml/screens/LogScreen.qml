import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Quellarion

// "Журнал для поддержки": the recent diagnostic log, masked, to copy or to
// save into a file for support.
Page {
    id: page
    objectName: "logScreen"

    property string logText: SupportLog.text()

    function copyLog() {
        Clipboard.setText(logText)
        notice.show(qsTr("Журнал скопирован"), 2500)
    }

    function saveLog(file) {
        notice.show(SupportLog.save(file, logText) ? qsTr("Журнал сохранён") : qsTr("Не удалось сохранить журнал"), 3000)
    }

    background: Rectangle { color: AppTheme.background }
    header: PageBar { title: qsTr("Журнал для поддержки"); page: page }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        Label {
            Layout.fillWidth: true
            text: qsTr("Журнал помогает поддержке понять, что произошло. Ключи, коды, адреса подписки и почты в нём скрыты.")
            color: AppTheme.muted
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }

        ScrollView {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            background: Rectangle { radius: 8; color: Qt.rgba(1, 1, 1, 0.04); border.color: AppTheme.outline }

            TextArea {
                id: logView
                objectName: "logView"
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                text: page.logText !== "" ? page.logText : qsTr("Журнал пока пуст")
                textFormat: TextEdit.PlainText
                color: page.logText !== "" ? AppTheme.onSurface : AppTheme.muted
                font.family: SupportLog.fixedFontFamily
                font.pixelSize: 11
                background: null
                // The newest lines are at the end.
                Component.onCompleted: cursorPosition = length
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Button {
                objectName: "copyLogButton"
                Layout.fillWidth: true
                font.capitalization: Font.MixedCase
                text: qsTr("Скопировать")
                enabled: page.logText !== ""
                flat: true
                onClicked: page.copyLog()
                background: Rectangle { radius: AppTheme.buttonRadius; color: "transparent"; border.color: AppTheme.outline }
            }
            Button {
                objectName: "saveLogButton"
                Layout.fillWidth: true
                font.capitalization: Font.MixedCase
                text: qsTr("Сохранить…")
                enabled: page.logText !== ""
                flat: true
                onClicked: saveDialog.open()
                background: Rectangle { radius: AppTheme.buttonRadius; color: "transparent"; border.color: AppTheme.outline }
            }
        }
    }

    FileDialog {
        id: saveDialog
        objectName: "saveLogDialog"
        title: qsTr("Сохранить журнал")
        fileMode: FileDialog.SaveFile
        defaultSuffix: "txt"
        nameFilters: [qsTr("Текстовые файлы (*.txt)")]
        onAccepted: page.saveLog(selectedFile)
    }

    SnackBar { id: notice; objectName: "logSnackBar" }
}
