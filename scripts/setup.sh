#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: packages already present are skipped, `apt-get update` runs once.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ccache clang libclang-rt-14-dev
  # Qt 6 (Widgets, Charts, Svg, PrintSupport) and what it needs to run headless
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-svg-dev qt6-qpa-plugins libgl-dev libqt6opengl6-dev libxkbcommon-dev
  fonts-dejavu-core
  # test frameworks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # libraries
  librnp-dev libssl-dev openssl libcurl4-openssl-dev libssh-dev libsqlite3-dev sqlite3
  libxlsxwriter-dev
  # test peers and viewers
  mdbtools gnupg poppler-utils
  # the independent Jet oracle beside the repository (../shared/tools/jet-oracle) runs on Java
  openjdk-17-jre-headless libcommons-lang3-java libcommons-logging-java
  libreoffice-calc-nogui libreoffice-writer-nogui
  xvfb xauth imagemagick x11-utils libxtst6
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installiere Pakete: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
