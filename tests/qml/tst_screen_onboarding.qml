import QtQuick
import QtQuick.Controls
import QtTest
import Quellarion
import QuellarionTest

TestCase {
    id: testCase
    name: "Onboarding"
    when: windowShown
    width: 420
    height: 760

    Component { id: onboardingComponent; OnboardingScreen { anchors.fill: parent } }
    Component { id: promoComponent; PromoScreen { anchors.fill: parent } }

    function test_blankLinkKeepsTheScreenWithTheControllersMessage_data() {
        return [ { text: "" }, { text: "   \n " } ]
    }
    function test_blankLinkKeepsTheScreenWithTheControllersMessage(data) {
        const page = createTemporaryObject(onboardingComponent, testCase)
        findChild(page, "linkField").text = data.text
        page.save()
        tryCompare(findChild(page, "errorLabel"), "text", "Вставь ссылку-подписку.")
        compare(findChild(page, "linkField").text, data.text)
    }

    function test_promoLegalLinks() {
        UrlOpener.recording = true
        UrlOpener.clearRecorded()
        const page = createTemporaryObject(promoComponent, testCase)
        let started = 0
        page.start.connect(() => ++started)
        page.openConsent()
        page.openPrivacy()
        compare(UrlOpener.recorded, [AppInfo.webSiteUrl + "/consent", AppInfo.webSiteUrl + "/privacy"])
        findChild(page, "startButton").clicked()
        compare(started, 1)
    }
}
