import QtQuick
import QtQuick.Layouts
import Quellarion

// A one-pixel rule in the theme's outline colour between list sections.
Rectangle {
    Layout.fillWidth: true
    implicitHeight: AppTheme.outlineWidth
    color: AppTheme.outline
}
