import QtQuick
import QtQuick.Shapes

// The power symbol: an open ring with a bar through its gap.
Item {
    id: icon

    property color color: "white"

    implicitWidth: 92
    implicitHeight: 92

    Shape {
        anchors.fill: parent
        // Multisampling smooths the ring on a graphics card. The software
        // renderer smooths it by itself and would draw the layer anew on
        // every frame, the glow beneath with it.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4

        ShapePath {
            id: path
            readonly property real stroke: icon.width * 0.09
            readonly property real r: icon.width * 0.36
            strokeColor: icon.color
            strokeWidth: stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: icon.width / 2
                centerY: icon.height / 2 + icon.height * 0.04
                radiusX: path.r
                radiusY: path.r
                startAngle: -55
                sweepAngle: 290
            }
            PathMove { x: icon.width / 2; y: icon.height * 0.1 }
            PathLine { x: icon.width / 2; y: icon.height * 0.48 }
        }
    }
}
