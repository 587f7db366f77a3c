#!/usr/bin/env bash
# Sets up what only the tests need (scripts/test.sh runs it after scripts/setup.sh). Root, or
# sudo, only for what is missing; idempotent.
# - The Debian packages of the test frameworks, the test peers and the fuzzing.
# - The system account wlqtest that the test servers log in (vsftpd and sshd, started by the
#   tests on 127.0.0.1 with their own configuration; tests/support/servers.h): no shell, an
#   empty home, and a random password made on this machine, kept for root alone in
#   /var/lib/wlq-test/password, where the tests (which run as root, as those servers need)
#   read it. Delete that file for a new password at the next run.
# - A drop-in for Debian's ssh service (/etc/ssh/sshd_config.d/wlq-test.conf) that refuses
#   the account: whatever its password, the system's sshd lets nobody in as wlqtest (with
#   ssh -N it would forward ports without a shell). Written before openssh-server is
#   installed, whose installation starts that service.
# - The PAM service of the test vsftpd (Debian's insists on a login shell) and sshd's
#   privilege-separation folder.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup-lib.sh

PACKAGES=(
  # test frameworks and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # fuzzing (libFuzzer)
  clang libclang-rt-14-dev
  # test peers and viewers
  mdbtools gnupg poppler-utils openssl sqlite3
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

ACCOUNT=wlqtest
HOME_DIR=/var/lib/wlqtest
SECRET_DIR=/var/lib/wlq-test
SECRET=$SECRET_DIR/password
SSHD_DROPIN=/etc/ssh/sshd_config.d/wlq-test.conf
SSHD_DROPIN_TEXT="# scripts/setup-tests.sh of WLQ-Zensurwerker: the account of its test servers logs in only
# at the servers the tests start with their own configuration, never at this ssh service.
DenyUsers $ACCOUNT"
PAM_SERVICE=/etc/pam.d/wlq-vsftpd-test
PAM_SERVICE_TEXT="auth required pam_unix.so
account required pam_unix.so
session required pam_permit.so"

# Everything of the account, as root; each step only where it is not yet so, except the
# password, which is set from its file on every run (a copy of an older setup may have set
# the published one again).
system_setup() {
  umask 022
  mkdir -p "$(dirname "$SSHD_DROPIN")"
  if [ "$(cat "$SSHD_DROPIN" 2>/dev/null)" != "$SSHD_DROPIN_TEXT" ]; then
    printf '%s\n' "$SSHD_DROPIN_TEXT" > "$SSHD_DROPIN"
    # A running ssh service reads the drop-in on SIGHUP (its "reload").
    if [ -s /run/sshd.pid ] && pid=$(cat /run/sshd.pid) && kill -0 "$pid" 2>/dev/null; then
      kill -HUP "$pid"
    fi
  fi
  if ! id "$ACCOUNT" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir "$HOME_DIR" --shell /usr/sbin/nologin "$ACCOUNT"
  fi
  # vsftpd changes into the home folder before it goes to the test's start folder.
  [ "$(getent passwd "$ACCOUNT" | cut -d: -f6)" = "$HOME_DIR" ] || usermod --home "$HOME_DIR" "$ACCOUNT"
  mkdir -p "$HOME_DIR"
  chown "$ACCOUNT": "$HOME_DIR"
  mkdir -p -m 0700 "$SECRET_DIR"
  chmod 0700 "$SECRET_DIR"
  if [ ! -s "$SECRET" ]; then
    (umask 077; head -c 18 /dev/urandom | base64 | tr '+/' '-_' > "$SECRET.neu")
    mv "$SECRET.neu" "$SECRET"
  fi
  chmod 0600 "$SECRET"
  printf '%s:%s\n' "$ACCOUNT" "$(cat "$SECRET")" | chpasswd
  if [ "$(cat "$PAM_SERVICE" 2>/dev/null)" != "$PAM_SERVICE_TEXT" ]; then
    printf '%s\n' "$PAM_SERVICE_TEXT" > "$PAM_SERVICE"
  fi
  mkdir -p /run/sshd
  chmod 0755 /run/sshd
}

# Whether system_setup has anything to do, seen without rights (the password file itself
# is root's; its folder shows that it was made).
system_setup_needed() {
  id "$ACCOUNT" >/dev/null 2>&1 || return 0
  [ "$(getent passwd "$ACCOUNT" | cut -d: -f6)" = "$HOME_DIR" ] || return 0
  [ "$(stat -c %U "$HOME_DIR" 2>/dev/null)" = "$ACCOUNT" ] || return 0
  [ -d "$SECRET_DIR" ] || return 0
  [ "$(cat "$SSHD_DROPIN" 2>/dev/null)" = "$SSHD_DROPIN_TEXT" ] || return 0
  [ "$(cat "$PAM_SERVICE" 2>/dev/null)" = "$PAM_SERVICE_TEXT" ] || return 0
  [ -d /run/sshd ] || return 0
  return 1
}

if [ "${1:-}" = --system ]; then
  system_setup
  exit 0
fi

# The account and the drop-in first: installing openssh-server starts Debian's ssh service.
if [ "$(id -u)" -eq 0 ]; then
  system_setup
elif system_setup_needed; then
  echo "Richte das Testkonto $ACCOUNT ein (root)"
  as_root bash scripts/setup-tests.sh --system
fi
install_missing "${PACKAGES[@]}"

if [ -f /etc/ssh/sshd_config ] && ! grep -Eqi '^[[:space:]]*Include[[:space:]]+/etc/ssh/sshd_config\.d/\*\.conf' /etc/ssh/sshd_config; then
  echo "Warnung: /etc/ssh/sshd_config liest /etc/ssh/sshd_config.d/ nicht; dort \"DenyUsers $ACCOUNT\" eintragen." >&2
fi
