# Shared steps of scripts/setup.sh and scripts/setup-tests.sh (sourced):
#   as_root CMD...          runs CMD as root: directly when root, otherwise through sudo;
#                           without sudo it says what to run as root and fails
#   install_missing PKG...  installs those of the Debian packages that are not installed
#                           (`apt-get update` first); with all of them there it does nothing
#                           and needs no rights
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "Dafür braucht es root, und sudo gibt es hier nicht. Als root ausführen: $*" >&2
    return 1
  fi
}

install_missing() {
  local missing=() p
  for p in "$@"; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
    echo "Es fehlen Pakete: ${missing[*]}" >&2
    echo "Sie zu installieren braucht root, und sudo gibt es hier nicht. Als root ausführen:" >&2
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    return 1
  fi
  echo "Installiere Pakete: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
