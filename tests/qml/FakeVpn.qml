import QtQuick
import Quellarion
import QuellarionTest

// A stand-in for the controller with the same properties the home screen
// reads. Operations are recorded in `calls`; each returns a task whose
// result the test hands over with `finish(name, value)`.
QtObject {
    id: fake

    property int status: VpnStatus.Disconnected
    property var stats: ({ upSpeed: 0, downSpeed: 0, duration: "00:00:00" })
    property bool busy: false
    property string error: ""
    property bool subscriptionActive: true
    property bool autoRenew: false
    property date expiresAt: new Date(NaN)
    property var selected: undefined
    property var exitNode: undefined
    property bool autoFailover: false
    property bool probing: false
    // What the controller's models are made from here: the nodes as
    // `Harness.link` values, and results of `link` and `latencyMs`.
    property var links: []
    property var probeResults: []
    // The controller's location and node models, kept up to date from the above.
    readonly property var locations: Harness.locationModel(fake)
    readonly property var nodes: Harness.nodeModel(fake)

    function updateModels() {
        Harness.updateModels(locations, nodes, links, probeResults, probing, selected, autoFailover)
    }
    onLinksChanged: updateModels()
    onProbeResultsChanged: updateModels()
    onProbingChanged: updateModels()
    onSelectedChanged: updateModels()
    onAutoFailoverChanged: updateModels()
    Component.onCompleted: updateModels()

    property var calls: []
    property var pending: ({})

    function record(name, argument) {
        calls = calls.concat([argument === undefined ? name : name + ":" + argument])
        pending[name] = true
        return Harness.operation(name)
    }
    function finish(name, value) {
        if (!pending[name])
            return
        delete pending[name]
        Harness.finishOperation(name, value)
    }

    function runConnect() { return record("connect") }
    function runDisconnect() { return record("disconnect") }
    function runRetry() { return record("retry") }
    function runRefresh() { return record("refresh") }
    function runResetAccount() { return record("resetAccount") }
    function runDeleteSubscription() { return record("deleteSubscription") }
    function runCancelAutopay() { return record("cancelAutopay") }
    function runProbeNodes() { return record("probeNodes") }
    function runSelectLocation(uri) { return record("selectLocation", uri) }
    function runSetAutoFailover(value) { return record("setAutoFailover", value) }
}
