import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// Download and upload speeds and the connected time of one traffic sample.
RowLayout {
    id: row

    property var stats

    readonly property string downText: " " + HomeFormat.speed(stats ? stats.downSpeed : 0)
    readonly property string upText: " " + HomeFormat.speed(stats ? stats.upSpeed : 0)
    readonly property string durationText: " " + (stats ? stats.duration : "00:00:00")

    spacing: 16

    component Stat: Row {
        property alias icon: glyph.text
        property alias iconColor: glyph.color
        property alias text: value.text
        Label { id: glyph; font.pixelSize: 14; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
        Label { id: value; color: "#8DA2BD"; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter }
    }

    Stat { icon: "↓"; iconColor: "#34D399"; text: row.downText }
    Stat { icon: "↑"; iconColor: AppTheme.primary; text: row.upText }
    Stat { icon: "⏱"; iconColor: "#8DA2BD"; text: row.durationText }
}
