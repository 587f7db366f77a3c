#!/usr/bin/env bash
# A session of FTP operations (connect, listing, SIZE and MDTM, three downloads and one upload
# of 500 KB) through our connection code and through curl's command line, each server in the
# same run: pyftpdlib answering at once and 1 ms late (plain FTP), and vsftpd with explicit
# FTPS that requires TLS session reuse; medians of each side.
# Usage: tests/exchange/ftpbench/run.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/../../.."
exec build/bin/bench_ftp "${1:-10}"
