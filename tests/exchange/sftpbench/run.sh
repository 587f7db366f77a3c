#!/usr/bin/env bash
# Our SFTP upload and download of a 27 MB file against OpenSSH's `sftp -b` on the same sshd,
# direct and through tinyproxy (HTTP CONNECT with Basic authentication), each operation
# timed alone, rounds alternating, medians. Usage: tests/exchange/sftpbench/run.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/../../.."
exec build/bin/bench_sftp "${1:-7}"
