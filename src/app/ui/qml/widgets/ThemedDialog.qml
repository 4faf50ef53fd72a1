import QtQuick
import QtQuick.Controls
import Quellarion

// The common shape of the dialogs: centred over the window, modal, on the
// theme's surface and radius, the title in the theme's type. (The style's
// own title bar has a colour of its own.) It takes the keyboard's focus when
// it opens, on `initialFocus`, so Tab walks its controls and Esc closes it.
Dialog {
    id: dialog

    property Item initialFocus: null

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 340, 380)
    modal: true
    focus: true
    Overlay.modal: Scrim {}
    padding: 24


    onOpened: if (initialFocus) initialFocus.forceActiveFocus(Qt.TabFocusReason)

    background: Rectangle {
        radius: AppTheme.dialogRadius
        color: AppTheme.surface
        border.width: AppTheme.outlineWidth
        border.color: AppTheme.outline
    }
    header: Label {
        visible: dialog.title !== ""
        text: dialog.title
        padding: 24
        bottomPadding: 0
        font.pointSize: 15
        font.weight: Font.DemiBold
        color: AppTheme.onSurface
        // Titles are one short line. Wrapping or eliding would make the
        // title's height depend on the dialog's width, and that feeds back
        // into the dialog's implicit size; the window's minimum width keeps
        // the longest one whole.
    }
}
