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
        property alias icon: glyph.name
        property alias iconColor: glyph.color
        property alias text: value.text
        Icon { id: glyph; width: 15; height: 15; anchors.verticalCenter: parent.verticalCenter }
        Label {
            id: value
            // As wide as the widest value shown so far: a narrower one leaves
            // the row where it is instead of shifting it, and laying the
            // screen out again, every second.
            property real widest: implicitWidth
            width: widest
            onImplicitWidthChanged: widest = Math.max(widest, implicitWidth)
            color: "#8DA2BD"
            font.pixelSize: 13
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Stat { objectName: "downStat"; icon: "arrowDown"; iconColor: "#34D399"; text: row.downText }
    Stat { icon: "arrowUp"; iconColor: AppTheme.primary; text: row.upText }
    Stat { icon: "timer"; iconColor: "#8DA2BD"; text: row.durationText }
}
