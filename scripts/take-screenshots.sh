#!/usr/bin/env bash
# Renders every screen and dialog into build/<preset>/screenshots/, for
# looking at by eye: once at the window's size (420x760) and once at its
# minimum size (400x640, into min/). QRION_PRESET picks the build (dev).
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${QRION_PRESET:-dev}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target quellarion-screenshot >/dev/null
tool=build/$preset/tools/screenshot/quellarion-screenshot
out=build/$preset/screenshots
mkdir -p "$out/min"
subscribed=(--set onboarding_seen=1 --set cached_links='vless://id@10.0.0.1:443?security=tls#🇩🇪 Германия' --set cached_expiry=4102444800)

shot() {
    local file=$1
    shift
    "$tool" --out "$out/$file.png" --settle 1500 "$@" 2>/dev/null
    "$tool" --out "$out/min/$file.png" --size 400x640 --settle 1500 "$@" 2>/dev/null
    echo "$out/$file.png $out/min/$file.png"
}

shot promo --screen PromoScreen
shot onboarding --screen OnboardingScreen
shot home --screen HomeScreen "${subscribed[@]}"
shot home_no_subscription --screen HomeScreen --set onboarding_seen=1
shot home_menu --screen HomeScreen "${subscribed[@]}" --open homeMenu
shot home_location_picker --screen HomeScreen "${subscribed[@]}" --open locationTile.openLocationPicker
shot home_reset_dialog --screen HomeScreen "${subscribed[@]}" --open resetDialog
shot home_delete_dialog --screen HomeScreen "${subscribed[@]}" --open deleteDialog
shot home_cancel_autopay_dialog --screen HomeScreen "${subscribed[@]}" --open cancelAutopayDialog
shot plans --screen PlansScreen --backend
shot plans_method_sheet --screen PlansScreen --backend --open methodSheet
shot plans_card_dialog --screen PlansScreen --backend --open cardDialog
shot plans_invoice_dialog --screen PlansScreen --backend --open invoiceDialog
shot recovery --screen RecoveryScreen --backend
shot recovery_prompt --screen RecoveryScreen --backend --open prompt
shot settings --screen SettingsScreen
shot settings_kill_switch_dialog --screen SettingsScreen --open killSwitchDialog
shot support --screen SupportScreen --backend
shot support_contact_dialog --screen SupportScreen --backend --open contactDialog
shot about --screen AboutScreen
