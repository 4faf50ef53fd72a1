import QtQuick
import QtQuick.Controls
import QtTest
import Quellarion
import QuellarionTest

TestCase {
    id: testCase
    name: "About"
    when: windowShown
    width: 420
    height: 760

    Component { id: aboutComponent; AboutScreen { anchors.fill: parent } }

    function test_versionLabel_data() {
        return [
            { version: "1.4.2+17", label: "Версия 1.4.2 (17)" },
            { version: "1.4.2", label: "Версия 1.4.2 ()" },
            { version: "", label: "" }
        ]
    }
    function test_versionLabel(data) {
        compare(AppInfo.versionLabelFor(data.version), data.label)
    }

    function test_legalRowsOpenTheSitePages() {
        UrlOpener.recording = true
        UrlOpener.clearRecorded()
        const page = createTemporaryObject(aboutComponent, testCase)
        const rows = findChild(page, "legalRows")
        compare(rows.count, 6)
        for (let i = 0; i < rows.count; ++i)
            rows.itemAt(i).clicked()
        const base = AppInfo.webSiteUrl
        compare(UrlOpener.recorded, ["/tariffs", "/offer", "/privacy", "/refund", "/recurrent-payments", "/contacts"]
                .map(path => base + path))
    }

    function test_noticeFollowsLegalTexts() {
        const page = createTemporaryObject(aboutComponent, testCase)
        compare(findChild(page, "noticeMain").text, LegalTexts.key)
        compare(findChild(page, "noticeRest").text, LegalTexts.rest)
    }
}
