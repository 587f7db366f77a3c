#!/usr/bin/env bash
# Makes the demo data folder given as $1 once: the sample generator writes a teacher's full
# data folder (connection and learning-section files, a protected grade file, key pair);
# the connection file's start password is then replaced by the user password "Demo#2026",
# which the settings file carries too, so the program signs on with BN=MUE PW=Demo#2026.
# The settings show what the grade tab can do: points, absences, assignments, subject
# remarks, the learning groups with their chart, and the search bars.
# An existing demo folder is left as it is. WLQ_BIN names the folder of the tools (default
# build/bin of this tree).
set -euo pipefail
demo="$1"
bin="${WLQ_BIN:-$(cd "$(dirname "$0")/.." && pwd)/build/bin}"
[ -f "$demo/Ini/WLQ.ini" ] && exit 0
"$bin/wlq-sample" --out "$demo" >/dev/null
mapfile -t c < <("$bin/wlq-inicrypt" str MUE 'Demo#2026')
plain="$(mktemp)"
trap 'rm -f "$plain"' EXIT
"$bin/wlq-inicrypt" dec "$demo/Ini/wlq_vd.ini" | tr -d '\r' | sed -e '/^Benutzerpasswort=/d' \
  -e "s|^Benutzerpasswort2=.*|Benutzerpasswort2=${c[1]}|" > "$plain"
"$bin/wlq-inicrypt" enc "$plain" "$demo/Ini/wlq_vd.ini"
cat > "$plain" <<INI
[Benutzer]
DVKKuerzel=${c[0]}
DVKPasswort=${c[1]}
[Allgemein]
PunktSpalteAnzeigen=1
FSSpaltenAnzeigen=1
EmpSpalteAnzeigen=1
FachBemSpalteAnzeigen=1
ZeigeLerngruppen=1
ZeigeNotenDiagramm=1
ZeigeSuchdialoge=1
INI
"$bin/wlq-inicrypt" enc "$plain" "$demo/Ini/WLQ.ini"
