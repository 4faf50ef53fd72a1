import QtQuick
import QtTest
import Quellarion

// The C++ tests cover the rules; these show the texts reach QML intact.
TestCase {
    name: "HomeFormat"

    function test_texts() {
        compare(HomeFormat.speed(1572864), "1.5 МБ/с")
        compare(HomeFormat.speed(1023), "1023 Б/с")
        compare(HomeFormat.subscriptionSubtitle(new Date(NaN), 3), "Локаций: 3")
        compare(HomeFormat.subscriptionSubtitle(new Date(2025, 2, 7, 12, 0), 3), "До 2025-03-07 · локаций: 3")
        compare(HomeFormat.expiryDate(new Date(2025, 2, 7, 23, 59)), "2025-03-07")
    }

    function test_countriesOfNodeValues() {
        compare(Countries.countryIso("🇩🇪 Germany"), "de")
        compare(Countries.countryIso("Germany"), "")
        compare(Countries.countryDisplayName("🇩🇪 Germany CF"), "Germany")
    }
}
