import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quellarion

// A section heading in a settings-like list.
Label {
    color: AppTheme.primary
    font.pixelSize: 13
    font.bold: true
    Layout.leftMargin: 16
    Layout.rightMargin: 16
    Accessible.role: Accessible.Heading
    Layout.topMargin: 12
}
