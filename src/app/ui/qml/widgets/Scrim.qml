import QtQuick

// What a modal dialog or sheet lays over the page behind it: the same
// darkening whatever theme the style resolves for the popup.
Rectangle {
    color: Qt.rgba(0.01, 0.03, 0.07, 0.62)
}
