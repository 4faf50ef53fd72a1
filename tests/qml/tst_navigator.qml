import QtQuick
import QtQuick.Controls
import QtTest
import Quellarion

// Pages open others by file name and leave by themselves, through the stack
// found from the page.
TestCase {
    id: testCase
    name: "Navigator"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component { id: stackComponent; StackView { anchors.fill: parent } }
    // Like the home screen: inside an item of the stack, not an item itself.
    Component {
        id: rootLikeComponent
        Item {
            property alias screen: screen
            Item { id: screen; anchors.fill: parent }
        }
    }
    Component {
        id: pageComponent
        Item {
            property string notice: ""
            function showNotice(text, milliseconds) { notice = text }
        }
    }

    function makeStack() {
        const stack = createTemporaryObject(stackComponent, testCase)
        const root = stack.push(rootLikeComponent)
        tryCompare(stack, "busy", false)
        return { stack: stack, root: root }
    }

    function test_opensAScreenFromInsideAnItemOfTheStack() {
        const { stack, root } = makeStack()
        const opened = Navigator.open(root.screen, "AboutScreen.qml")
        verify(opened)
        compare(opened.objectName, "aboutScreen")
        compare(stack.depth, 2)
        compare(stack.currentItem, opened)
    }

    // The root screen is the stack's first page and stays.
    function test_theFirstPageNeverLeaves() {
        const { stack, root } = makeStack()
        verify(!Navigator.leave(root, "notice"))
        compare(stack.depth, 1)
        compare(stack.currentItem, root)
    }

    function test_outsideAStackNothingHappens() {
        const loose = createTemporaryObject(pageComponent, testCase)
        compare(Navigator.open(loose, "AboutScreen.qml"), null)
        verify(!Navigator.leave(loose, "notice"))
    }

    // The notice goes to the page that the leaving one uncovers.
    function test_leavingShowsTheNoticeBelow() {
        const { stack } = makeStack()
        const below = stack.push(pageComponent)
        const top = stack.push(pageComponent)
        tryCompare(stack, "busy", false)
        verify(Navigator.leave(top, "Аккаунт восстановлен"))
        compare(stack.currentItem, below)
        compare(below.notice, "Аккаунт восстановлен")
        compare(top.notice, "")
    }

    // A second answer for a page that is already going, during its pop
    // animation, must not close the page below it.
    function test_aPageLeavesOnlyOnce() {
        const { stack } = makeStack()
        const below = stack.push(pageComponent)
        const top = stack.push(pageComponent)
        tryCompare(stack, "busy", false)
        verify(Navigator.leave(top))
        verify(!Navigator.leave(top))
        tryCompare(stack, "busy", false)
        compare(stack.depth, 2)
        compare(stack.currentItem, below)
    }
}
