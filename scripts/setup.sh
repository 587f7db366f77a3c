#!/usr/bin/env bash
# Installs the Debian packages the program needs to build and run (scripts/run.sh). Root, or
# sudo, only when a package is missing: with everything installed it changes nothing and
# needs no rights. What only the tests need is set up by scripts/setup-tests.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup-lib.sh

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ccache
  # Qt 6 (Widgets, Charts, Svg, PrintSupport) and what it needs to run headless
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-svg-dev qt6-qpa-plugins libgl-dev libqt6opengl6-dev libxkbcommon-dev
  # Qt's own dialogs and menus in German
  qt6-translations-l10n
  fonts-dejavu-core
  # libraries
  librnp-dev libssl-dev libcurl4-openssl-dev libssh-dev libsqlite3-dev libxlsxwriter-dev
)
install_missing "${PACKAGES[@]}"

# Earlier versions of this script made the test servers' account with a password that stood
# in the repository. Until scripts/setup-tests.sh gives it a random one (kept in
# /var/lib/wlq-test), such an account is locked: at once when this runs as root, otherwise
# the start says what to run; it asks for no rights for it.
if id wlqtest >/dev/null 2>&1 && [ ! -d /var/lib/wlq-test ]; then
  if [ "$(id -u)" -eq 0 ]; then
    usermod --lock wlqtest
    mkdir -p -m 0700 /var/lib/wlq-test
    echo "Das Testkonto wlqtest einer älteren Einrichtung ist gesperrt (sein Passwort stand im Repository)."
  else
    echo "Warnung: das Testkonto wlqtest einer älteren Einrichtung hat noch das Passwort aus dem Repository." >&2
    echo "  Als root ausführen: usermod --lock wlqtest (oder bash scripts/setup-tests.sh)" >&2
  fi
fi
