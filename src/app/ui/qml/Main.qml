import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quellarion

// The application's root view: one window whose content is the root screen
// choice. Pages opened later are pushed on the stack above it.
ApplicationWindow {
    id: window

    width: 420
    height: 760
    // The narrowest and shortest the screens are drawn for: below it titles
    // and buttons that never wrap would be clipped.
    minimumWidth: 400
    minimumHeight: 640
    visible: true
    title: "Quellarion"
    color: AppTheme.background

    Material.theme: Material.Dark
    Material.accent: AppTheme.primary
    Material.primary: AppTheme.primary
    Material.background: AppTheme.background
    Material.foreground: AppTheme.onSurface

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Root {}
    }

    // The speeds are sampled only while someone can see them: the window
    // shown and not minimised, with no page above the home screen.
    Binding {
        target: Vpn.session
        property: "speedsWanted"
        value: window.visible && window.visibility !== Window.Minimized && stack.depth === 1
    }
}
