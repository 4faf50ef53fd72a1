import QtQuick
import QtTest
import Quellarion

// The flags are placed on a visible stage: a TestCase itself is invisible,
// and so would be everything inside it.
Item {
    width: 200
    height: 200

    Item {
        id: stage
        anchors.fill: parent
    }

    TestCase {
        id: testCase
        name: "CountryFlag"
        when: windowShown

        Component {
            id: flagComponent
            CountryFlag {
                size: 28
            }
        }

        function findByName(item, name) {
            for (let i = 0; i < item.children.length; ++i) {
                if (item.children[i].objectName === name)
                    return item.children[i];
            }
            return null;
        }

        function test_pictureOrGlobe_data() {
            return [{
                    "tag": "regional indicators",
                    "key": "🇩🇪 Germany",
                    "iso": "de",
                    "picture": true
                }, {
                    "tag": "name table",
                    "key": "Finland",
                    "iso": "fi",
                    "picture": true
                }, {
                    "tag": "variant suffix",
                    "key": "🇳🇱 Amsterdam CF",
                    "iso": "nl",
                    "picture": true
                }, {
                    "tag": "no recognisable country",
                    "key": "Germany",
                    "iso": "",
                    "picture": false
                }, {
                    "tag": "code without a picture",
                    "key": "🇿🇿 Nowhere",
                    "iso": "zz",
                    "picture": false
                }, {
                    "tag": "empty key",
                    "key": "",
                    "iso": "",
                    "picture": false
                },];
        }

        function test_pictureOrGlobe(data) {
            const flag = createTemporaryObject(flagComponent, stage, {
                    "countryKey": data.key
                });
            compare(flag.iso, data.iso);
            const picture = findByName(flag, "flagPicture");
            const globe = findByName(flag, "flagGlobe");
            compare(flag.showsFlag, data.picture);
            compare(picture.visible, data.picture);
            compare(globe.visible, !data.picture);
            if (data.picture) {
                compare(picture.width, 28);
                fuzzyCompare(picture.height, 18.67, 0.01);
                compare(picture.source.toString(), "qrc:/assets/flags/" + data.iso + ".png");
            } else {
                fuzzyCompare(globe.width, 22.67, 0.01);
                compare(globe.color, Qt.color("#8DA2BD"));
            }
        }

        function test_pictureFollowsTheKey() {
            const flag = createTemporaryObject(flagComponent, stage, {
                    "countryKey": "Germany"
                });
            verify(!flag.showsFlag);
            flag.countryKey = "🇷🇴 Bucharest";
            tryCompare(flag, "showsFlag", true);
            compare(flag.iso, "ro");
        }

        // Windows draws no flag emoji, but names carry them and elsewhere they
        // must come out in colour, not as letters or boxes: the fonts the set-up
        // script installs provide that.
        Component {
            id: emojiComponent
            Text {
                font.pixelSize: 40
                color: "white"
                text: "🇩🇪"
            }
        }

        function test_flagEmojiRenderInColour() {
            const text = createTemporaryObject(emojiComponent, stage);
            waitForRendering(text);
            const image = grabImage(text);
            let red = 0, gold = 0;
            for (let x = 0; x < image.width; x += 2) {
                for (let y = 0; y < image.height; y += 2) {
                    const c = image.pixel(x, y);
                    if (c.r > 0.7 && c.g < 0.3 && c.b < 0.3)
                        ++red;
                    if (c.r > 0.8 && c.g > 0.6 && c.b < 0.3)
                        ++gold;
                }
            }
            verify(red > 10, "red band of the flag drawn");
            verify(gold > 10, "gold band of the flag drawn");
        }
    }
}
