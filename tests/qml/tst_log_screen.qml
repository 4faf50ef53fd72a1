import QtQuick
import QtQuick.Controls
import QtTest
import Quellarion
import QuellarionTest

TestCase {
    id: testCase
    name: "LogScreen"
    when: windowShown
    width: 420
    height: 760

    Component { id: logComponent; LogScreen { anchors.fill: parent } }
    Component { id: aboutComponent; StackView { initialItem: AboutScreen {} } }

    function test_1_withoutALogTheViewSaysSo() {
        const page = createTemporaryObject(logComponent, testCase)
        compare(findChild(page, "logView").text, "Журнал пока пуст")
        verify(!findChild(page, "copyLogButton").enabled)
        verify(!findChild(page, "saveLogButton").enabled)
    }

    function test_2_theViewShowsCopiesAndSavesTheMaskedLog() {
        const folder = Harness.keepLog()
        console.warn("restore with code=CanaryCode77 from qrion://sub?url=https%3A%2F%2Fh%2Fsub%2FCanarySub77")
        const page = createTemporaryObject(logComponent, testCase)
        const text = findChild(page, "logView").text
        verify(text.indexOf("restore with code=*** from qrion://sub?url=***") >= 0, text)
        verify(text.indexOf("Canary") < 0, text)

        findChild(page, "copyLogButton").clicked()
        compare(Clipboard.text(), page.logText)
        tryCompare(findChild(page, "logSnackBar"), "text", "Журнал скопирован")

        const file = folder + "/saved-log.txt"
        page.saveLog(file)
        compare(Harness.readFile(file), page.logText)
        tryCompare(findChild(page, "logSnackBar"), "text", "Журнал сохранён")
        page.saveLog(folder + "/no-such-folder/saved-log.txt")
        tryCompare(findChild(page, "logSnackBar"), "text", "Не удалось сохранить журнал")
    }

    function test_3_aboutOpensTheLog() {
        const stack = createTemporaryObject(aboutComponent, testCase)
        const entry = findChild(stack, "logRow")
        verify(entry)
        entry.clicked()
        tryCompare(stack, "depth", 2)
        compare(stack.currentItem.objectName, "logScreen")
    }
}
