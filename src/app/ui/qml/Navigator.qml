pragma Singleton
import QtQuick
import QtQuick.Controls

// The one way between pages. A page opens another by its file name and
// leaves by itself; both find the stack from the page, so a page built on
// its own (in a test) navigates nowhere.
QtObject {
    // The stack that holds page or the screen around it; null outside one.
    function stackOf(page) {
        for (let item = page; item; item = item.parent) {
            if (item.StackView.view)
                return item.StackView.view
        }
        return null
    }

    // Opens the screen in fileName (such as "PlansScreen.qml") above page and
    // returns it; null when page is in no stack.
    function open(page, fileName) {
        const stack = stackOf(page)
        return stack ? stack.push(Qt.resolvedUrl("screens/" + fileName)) : null
    }

    // Whether page is the one on top of its stack, or in none at all.
    function isShown(page) {
        const stack = page.StackView.view
        return !stack || stack.currentItem === page
    }

    // Closes page and shows notice, when given, on the page it uncovers.
    // Only the page on top leaves, and never the first one: a late answer
    // for a page that is already going never closes the one below it.
    // Returns whether page left.
    function leave(page, notice) {
        const stack = page.StackView.view
        if (!stack || !isShown(page) || stack.depth < 2)
            return false
        stack.pop()
        if (notice && typeof stack.currentItem.showNotice === "function")
            stack.currentItem.showNotice(notice, 4000)
        return true
    }
}
