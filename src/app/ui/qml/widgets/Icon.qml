import QtQuick
import QtQuick.Shapes
import Quellarion

// A line icon drawn from vector path data on a 24-unit grid and tinted with
// `color`. The program carries its own pictures, so nothing depends on the
// fonts or emoji of the user's system.
Item {
    id: icon

    property string name
    property color color: AppTheme.muted

    readonly property var paths: ({
        "auto": "M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0M8.5 16.5L12 7l3.5 9.5M9.8 13.2h4.4",
        "back": "M19 12H5M12 19l-7-7 7-7",
        "block": "M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0M7.5 12h9",
        "bolt": "M13 2L4 14h7l-1 8 9-12h-7l1-8z",
        "card": "M4 6h16a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2zM2 10.5h20M6 15h4",
        "cart": "M2.5 4h2.5l2.4 11h11l2-8H6.2M10 20a1 1 0 1 1-2 0a1 1 0 1 1 2 0M19 20a1 1 0 1 1-2 0a1 1 0 1 1 2 0",
        "check": "M5 12.5l4.5 4.5L19 7",
        "chevron": "M9 6l6 6-6 6",
        "copy": "M10 9h9a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1h-9a1 1 0 0 1-1-1V10a1 1 0 0 1 1-1zM5 15H5a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1h9a1 1 0 0 1 1 1v1",
        "diamond": "M6.5 3h11l4.5 6-10 12L2 9zM2 9h20M9.5 3L8 9l4 12 4-12-1.5-6",
        "document": "M14 2.5H6.5a1 1 0 0 0-1 1v17a1 1 0 0 0 1 1h11a1 1 0 0 0 1-1V7zM14 2.5V7h4.5M9 13h6M9 17h6",
        "eyeOff": "M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12zM15 12a3 3 0 1 1-6 0a3 3 0 1 1 6 0M3.5 3.5l17 17",
        "gift": "M3.5 8h17v4h-17zM5 12v9h14v-9M12 8v13M12 8H8.5a2.5 2.5 0 1 1 0-5C11 3 12 8 12 8zM12 8h3.5a2.5 2.5 0 1 0 0-5C13 3 12 8 12 8z",
        "globe": "M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0M3 12h18M12 3a14 14 0 0 1 0 18a14 14 0 0 1 0-18",
        "info": "M21 12a9 9 0 1 1-18 0a9 9 0 1 1 18 0M12 11v6M12.9 7.7a0.9 0.9 0 1 1-1.8 0a0.9 0.9 0 1 1 1.8 0",
        "key": "M11.5 15.5a4 4 0 1 1-8 0a4 4 0 1 1 8 0M10.3 12.7L20 3M15.5 7.5l3 3M18 5l2 2",
        "link": "M10 13a5 5 0 0 0 7.5.5l3-3a5 5 0 0 0-7-7l-1.7 1.7M14 11a5 5 0 0 0-7.5-.5l-3 3a5 5 0 0 0 7 7l1.7-1.7",
        "lock": "M6 11h12a1 1 0 0 1 1 1v8a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1v-8a1 1 0 0 1 1-1zM8 11V7a4 4 0 0 1 8 0v4",
        "login": "M15 3h4a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2h-4M10 17l5-5-5-5M15 12H3",
        "mail": "M4 5h16a1 1 0 0 1 1 1v12a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1zM3.5 6.5l8.5 6.5 8.5-6.5",
        "more": "M13 5a1 1 0 1 1-2 0a1 1 0 1 1 2 0M13 12a1 1 0 1 1-2 0a1 1 0 1 1 2 0M13 19a1 1 0 1 1-2 0a1 1 0 1 1 2 0",
        "openNew": "M14 3h7v7M21 3l-9 9M19 14v5a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V7a2 2 0 0 1 2-2h5",
        "phone": "M5 3h3.5l2 5-2.5 1.5a11 11 0 0 0 6.5 6.5L16 13.5l5 2V19a2 2 0 0 1-2 2A16 16 0 0 1 3 5a2 2 0 0 1 2-2z",
        "play": "M7 4.5l12 7.5-12 7.5z",
        "refresh": "M20.5 12a8.5 8.5 0 1 1-2.5-6M20 3.5V8h-4.5",
        "renew": "M3.5 11a8.5 8.5 0 0 1 15-4.5L20.5 8.5M20.5 3.5v5h-5M20.5 13a8.5 8.5 0 0 1-15 4.5L3.5 15.5M3.5 20.5v-5h5",
        "repeat": "M17 2.5l3.5 3.5-3.5 3.5M3.5 11v-1a4 4 0 0 1 4-4h13M7 21.5L3.5 18 7 14.5M20.5 13v1a4 4 0 0 1-4 4h-13",
        "restore": "M3.5 12a8.5 8.5 0 1 0 2.5-6L3.5 8.5M3.5 3.5v5h5M12 7.5V12l3 3",
        "ruble": "M8 21V3.5h5.5a4.5 4.5 0 0 1 0 9H5.5M5.5 16.5h9",
        "send": "M21.5 2.5L10.5 13.5M21.5 2.5l-7 19-4-8-8-4z",
        "settings": "M18.96 12.79L21.18 14.03L19.93 17.05L17.48 16.36L16.36 17.48L17.05 19.93L14.03 21.18L12.79 18.96L11.21 18.96L9.97 21.18L6.95 19.93L7.64 17.48L6.52 16.36L4.07 17.05L2.82 14.03L5.04 12.79L5.04 11.21L2.82 9.97L4.07 6.95L6.52 7.64L7.64 6.52L6.95 4.07L9.97 2.82L11.21 5.04L12.79 5.04L14.03 2.82L17.05 4.07L16.36 6.52L17.48 7.64L19.93 6.95L21.18 9.97L18.96 11.21zM14.8 12a2.8 2.8 0 1 1-5.6 0a2.8 2.8 0 1 1 5.6 0",
        "shield": "M12 21.5s7.5-3.8 7.5-9.5V5.5L12 2.5 4.5 5.5V12c0 5.7 7.5 9.5 7.5 9.5z",
        "shieldCheck": "M12 21.5s7.5-3.8 7.5-9.5V5.5L12 2.5 4.5 5.5V12c0 5.7 7.5 9.5 7.5 9.5zM8.8 11.8l2.2 2.2 4.2-4.2",
        "shieldLock": "M12 21.5s7.5-3.8 7.5-9.5V5.5L12 2.5 4.5 5.5V12c0 5.7 7.5 9.5 7.5 9.5zM9.5 11.5h5v4h-5zM10.5 11.5V10a1.5 1.5 0 0 1 3 0v1.5",
        "speed": "M4.2 18a9 9 0 1 1 15.6 0M12 14l4-5",
        "support": "M4 15v-3a8 8 0 0 1 16 0v3M4 14h3v6H5a1 1 0 0 1-1-1zM20 14h-3v6h2a1 1 0 0 0 1-1zM20 19a3 3 0 0 1-3 3h-3",
        "timer": "M20 13a8 8 0 1 1-16 0a8 8 0 1 1 16 0M12 9v4l2.5 2.5M9.5 2h5",
        "trash": "M3.5 6h17M9 6V3.5h6V6M18.5 6l-1 14.5h-11L5.5 6M10 10.5v6M14 10.5v6",
        "undo": "M9 14L4 9l5-5M4 9h10.5a5.5 5.5 0 0 1 0 11H11",
        "wifiLock": "M2 8.5a15 15 0 0 1 20 0M5.2 12a10 10 0 0 1 10.3-2.3M8.5 15.5a5 5 0 0 1 4.5-1.3M12 19.5v.01M15.5 17h6v4.5h-6zM17 17v-1.5a1.5 1.5 0 0 1 3 0V17",
        "arrowDown": "M12 4v16M6 14l6 6 6-6",
        "arrowUp": "M12 20V4M6 10l6-6 6 6"
    })

    implicitWidth: 24
    implicitHeight: 24

    Accessible.ignored: true

    // Drawn on the 24-unit grid, then scaled. The hardware renderers draw
    // shapes without smoothing, so there a multisampled layer smooths the
    // edges; the software one paints them smooth already.
    Item {
        anchors.fill: parent
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4

        Shape {
            width: 24
            height: 24
            scale: Math.min(icon.width, icon.height) / 24
            transformOrigin: Item.TopLeft
            x: (icon.width - 24 * scale) / 2
            y: (icon.height - 24 * scale) / 2

            ShapePath {
                strokeColor: icon.color
                strokeWidth: 2
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: icon.paths[icon.name] || "" }
            }
        }
    }
}
