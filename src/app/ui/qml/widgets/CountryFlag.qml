import QtQuick
import Quellarion

// The flag of a country key, `size` wide and two thirds as high. Windows
// draws no flag emoji, so this picture is what the user sees. A key without
// a recognisable country, or a picture that cannot be loaded, shows a grey
// globe instead.
Item {
    id: flag

    property string countryKey
    property real size: 28

    readonly property string iso: Countries.countryIso(countryKey)
    readonly property bool showsFlag: picture.status === Image.Ready
    readonly property real globeSize: size * 2 / 3 + 4

    implicitWidth: Math.max(size, globeSize)
    implicitHeight: showsFlag ? size * 2 / 3 : globeSize

    // The pictures are cut to 3:2 with their corners already rounded.
    Image {
        id: picture
        objectName: "flagPicture"
        anchors.centerIn: parent
        width: flag.size
        height: flag.size * 2 / 3
        visible: flag.showsFlag
        source: flag.iso !== "" ? "qrc:/assets/flags/" + flag.iso + ".png" : ""
        fillMode: Image.PreserveAspectCrop
        smooth: true
        mipmap: true
    }

    Icon {
        objectName: "flagGlobe"
        name: "globe"
        anchors.centerIn: parent
        width: flag.globeSize
        height: flag.globeSize
        visible: !flag.showsFlag
        color: "#8DA2BD"
    }
}
