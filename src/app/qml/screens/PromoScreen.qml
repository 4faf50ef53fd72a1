import QtQuick
import QtQuick.Controls
import Quellarion

// Placeholder: the promotional screen arrives with its own issue. It only
// offers the accept action so the first-run path can be walked.
Page {
    id: page
    objectName: "promoScreen"
    signal start()
    background: Rectangle { color: AppTheme.background }

    Button {
        anchors.centerIn: parent
        text: "Начать (заготовка)"
        onClicked: page.start()
    }
}
