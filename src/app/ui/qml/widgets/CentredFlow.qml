import QtQuick

// Lays its children out in rows that wrap, like Flow, with each row centred.
Item {
    id: flow

    property real spacing: 8

    implicitHeight: _height

    property real _height: 0

    function relayout() {
        const items = []
        for (let i = 0; i < children.length; ++i)
            if (children[i].visible) items.push(children[i])
        let y = 0
        let start = 0
        while (start < items.length) {
            let end = start
            let rowWidth = items[start].width
            let rowHeight = items[start].height
            while (end + 1 < items.length && rowWidth + spacing + items[end + 1].width <= width) {
                ++end
                rowWidth += spacing + items[end].width
                rowHeight = Math.max(rowHeight, items[end].height)
            }
            let x = Math.max(0, (width - rowWidth) / 2)
            for (let i = start; i <= end; ++i) {
                items[i].x = x
                items[i].y = y + (rowHeight - items[i].height) / 2
                x += items[i].width + spacing
            }
            y += rowHeight + spacing
            start = end + 1
        }
        _height = Math.max(0, y - spacing)
    }

    onWidthChanged: relayout()
    onChildrenChanged: Qt.callLater(relayout)
    Component.onCompleted: relayout()
}
