#!/usr/bin/env bash
# Makes the demo data folder given as $1 once: the connection file and the settings file of
# the demo teacher "DEMO" (user password "Demo#2026"), written with the program's own keys
# through build/bin/wlq-inicrypt. An existing demo folder is left as it is.
set -euo pipefail
demo="$1"
tool="$(dirname "$0")/../build/bin/wlq-inicrypt"
[ -f "$demo/Ini/wlq_vd.ini" ] && exit 0
mkdir -p "$demo/Ini"
mapfile -t c < <("$tool" str DEMO 'Demo#2026' 'Lehrkraft' 'Demo')
plain="$(mktemp)"
trap 'rm -f "$plain"' EXIT
printf '[Benutzer]\nBenutzerkennung=%s\nBenutzerpasswort2=%s\nBenutzernachname=%s\nBenutzervorname=%s\n' \
  "${c[0]}" "${c[1]}" "${c[2]}" "${c[3]}" > "$plain"
"$tool" enc "$plain" "$demo/Ini/wlq_vd.ini"
printf '[Benutzer]\nDVKKuerzel=%s\nDVKPasswort=%s\n' "${c[0]}" "${c[1]}" > "$plain"
"$tool" enc "$plain" "$demo/Ini/WLQ.ini"
