#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: packages already present are skipped, `apt-get update` runs once.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ccache clang libclang-rt-14-dev
  # Qt 6 (Widgets, Charts, Svg, PrintSupport) and what it needs to run headless
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-svg-dev qt6-qpa-plugins libgl-dev libqt6opengl6-dev libxkbcommon-dev
  # Qt's own dialogs and menus in German
  qt6-translations-l10n
  fonts-dejavu-core
  # test frameworks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # libraries
  librnp-dev libssl-dev openssl libcurl4-openssl-dev libssh-dev libsqlite3-dev sqlite3
  libxlsxwriter-dev
  # test peers and viewers
  mdbtools gnupg poppler-utils
  # a wrong computer clock for the programs the tests start (LD_PRELOAD, FAKETIME)
  libfaketime
  # the independent Jet oracle beside the repository (../shared/tools/jet-oracle) runs on Java
  openjdk-17-jre-headless libcommons-lang3-java libcommons-logging-java
  libreoffice-calc-nogui libreoffice-writer-nogui
  xvfb xauth imagemagick x11-utils libxtst6
  # grade-server test peers, started by the tests on 127.0.0.1: FTP/FTPS (pyftpdlib with
  # pyOpenSSL, vsftpd), SFTP (OpenSSH's sshd; ssh-keygen makes host and client keys), the
  # HTTP CONNECT proxy of the SFTP tunnel (tinyproxy)
  python3-pyftpdlib python3-openssl vsftpd openssh-server openssh-client tinyproxy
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

# What the grade-server test peers need system-wide (tests/support/servers.h). The daemons
# themselves are never started as services: each test starts its own on a free port.
# - the non-root account that vsftpd and sshd log in with (password, or the test's key);
#   it has an empty home and no shell, and nothing listens for it outside a running test;
# - the PAM service of the test vsftpd (the Debian one insists on a login shell);
# - sshd's privilege-separation folder.
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if ! id wlqtest >/dev/null 2>&1; then
  $SUDO useradd --system --no-create-home --home-dir /var/lib/wlqtest --shell /usr/sbin/nologin wlqtest
fi
# vsftpd changes into the home folder before it goes to the test's start folder.
$SUDO usermod --home /var/lib/wlqtest wlqtest
$SUDO mkdir -p /var/lib/wlqtest
$SUDO chown wlqtest: /var/lib/wlqtest
echo 'wlqtest:Wlq-Test-31!' | $SUDO chpasswd
printf 'auth required pam_unix.so\naccount required pam_unix.so\nsession required pam_permit.so\n' |
  $SUDO tee /etc/pam.d/wlq-vsftpd-test >/dev/null
$SUDO mkdir -p /run/sshd
$SUDO chmod 0755 /run/sshd
