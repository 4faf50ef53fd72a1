#!/usr/bin/env bash
# Renders every screen and dialog at the window's size into
# build/dev/screenshots/, for looking at by eye.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev --target quellarion-screenshot >/dev/null
tool=build/dev/tools/screenshot/quellarion-screenshot
out=build/dev/screenshots
mkdir -p "$out"
subscribed=(--set onboarding_seen=1 --set cached_links='vless://id@10.0.0.1:443?security=tls#🇩🇪 Германия' --set cached_expiry=4102444800)

shot() {
    local file=$1
    shift
    "$tool" --out "$out/$file.png" --settle 1500 "$@" 2>/dev/null
    echo "$out/$file.png"
}

shot promo --screen PromoScreen
shot onboarding --screen OnboardingScreen
shot home --screen HomeScreen "${subscribed[@]}"
shot home_reset_dialog --screen HomeScreen "${subscribed[@]}" --open resetDialog
shot home_delete_dialog --screen HomeScreen "${subscribed[@]}" --open deleteDialog
shot home_cancel_autopay_dialog --screen HomeScreen "${subscribed[@]}" --open cancelAutopayDialog
shot plans --screen PlansScreen --backend
shot plans_method_sheet --screen PlansScreen --backend --open methodSheet
shot plans_card_dialog --screen PlansScreen --backend --open cardDialog
shot recovery --screen RecoveryScreen --backend
shot recovery_prompt --screen RecoveryScreen --backend --open prompt
shot settings --screen SettingsScreen
shot settings_kill_switch_dialog --screen SettingsScreen --open killSwitchDialog
shot support --screen SupportScreen --backend
shot support_contact_dialog --screen SupportScreen --backend --open contactDialog
shot about --screen AboutScreen
