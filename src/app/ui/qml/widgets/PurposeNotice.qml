import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// The boxed notice about the permitted purpose of the service; its texts
// follow the backend's legal texts while it is shown.
Rectangle {
    id: notice

    property bool compact: false
    readonly property color amber: "#FBBF24"

    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Qt.rgba(amber.r, amber.g, amber.b, 0.10)
    border.color: Qt.rgba(amber.r, amber.g, amber.b, 0.45)
    border.width: 1

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
        Icon {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            name: "info"
            color: notice.amber
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                objectName: "noticeMain"
                Layout.fillWidth: true
                text: notice.compact ? LegalTexts.purposeShort : LegalTexts.key
                textFormat: Text.PlainText
                color: notice.amber
                font.weight: notice.compact ? Font.DemiBold : Font.Bold
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "noticeRest"
                Layout.fillWidth: true
                visible: !notice.compact
                text: LegalTexts.rest
                textFormat: Text.PlainText
                color: AppTheme.muted
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
    }
}
