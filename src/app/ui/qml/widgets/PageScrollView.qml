import QtQuick
import QtQuick.Controls

// A page's scrolling body: as wide as the page, scrolling only vertically.
// The page is always sized by its stack or window, so the body claims no
// implicit width; one taken from the available width would feed back into
// itself.
ScrollView {
    implicitWidth: 0
    contentWidth: availableWidth
}
