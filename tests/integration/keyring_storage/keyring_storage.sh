#!/usr/bin/env bash
# The production settings storage against a real Secret Service: values
# survive a restart of the program, and the file on disk holds none of them
# in plain text.
set -euo pipefail
probe="$1"
here="$(cd "$(dirname "$0")" && pwd)"

exec "$here/../../../scripts/with-keyring.sh" bash -c '
set -euo pipefail
probe="$1"
secret="tok-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d " \n")"
"$probe" write account_token "$secret"
"$probe" write subscription_url "https://sub.example.test/sub/plainly-visible"
got="$("$probe" read account_token)"
[[ "$got" == "$secret" ]] || { echo "read back \"$got\", expected \"$secret\""; exit 1; }
file="$HOME/.local/share/Quellarion/Quellarion/settings.dat"
[[ -s "$file" ]] || { echo "no settings file at $file"; ls -R "$HOME/.local/share"; exit 1; }
for needle in "$secret" "plainly-visible" "account_token" "subscription_url"; do
  if grep -a -q -- "$needle" "$file"; then echo "\"$needle\" is stored in plain text"; exit 1; fi
done
mode="$(stat -c %a "$file")"
[[ "$mode" == 600 ]] || { echo "settings file mode $mode, expected 600"; exit 1; }
echo "keyring storage: ok"
' _ "$probe"
