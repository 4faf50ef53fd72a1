import QtQuick
import QtQuick.Shapes

// A line-drawn globe: the picture for "no particular country".
Item {
    id: globe

    property color color: "#8DA2BD"

    implicitWidth: 24
    implicitHeight: 24

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            id: outline

            readonly property real stroke: Math.max(1, globe.width / 14)
            readonly property real r: (globe.width - stroke) / 2
            readonly property real cx: globe.width / 2
            readonly property real cy: globe.height / 2

            strokeColor: globe.color
            strokeWidth: stroke
            fillColor: "transparent"

            // Rim.
            PathAngleArc { centerX: outline.cx; centerY: outline.cy; radiusX: outline.r; radiusY: outline.r; startAngle: 0; sweepAngle: 360 }
            // Meridian.
            PathMove { x: outline.cx; y: outline.cy - outline.r }
            PathAngleArc { centerX: outline.cx; centerY: outline.cy; radiusX: outline.r * 0.45; radiusY: outline.r; startAngle: -90; sweepAngle: 360 }
            // Equator and two parallels.
            PathMove { x: outline.cx - outline.r; y: outline.cy }
            PathLine { x: outline.cx + outline.r; y: outline.cy }
            PathMove { x: outline.cx - outline.r * 0.86; y: outline.cy - outline.r * 0.5 }
            PathLine { x: outline.cx + outline.r * 0.86; y: outline.cy - outline.r * 0.5 }
            PathMove { x: outline.cx - outline.r * 0.86; y: outline.cy + outline.r * 0.5 }
            PathLine { x: outline.cx + outline.r * 0.86; y: outline.cy + outline.r * 0.5 }
        }
    }
}
