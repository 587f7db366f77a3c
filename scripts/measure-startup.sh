#!/usr/bin/env bash
# Start-up time of the program on the demo folder under a virtual X server:
# process start to the login window, and Enter at the login to the main window with the
# demo grade file in its grids. Usage: scripts/measure-startup.sh [runs] [png]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/make-demo.sh "$PWD/build/demo"
args=(--runs "${1:-5}")
[ -n "${2:-}" ] && args+=(--png "$2")
exec xvfb-run -a -s "-screen 0 1280x800x24" python3 scripts/measure-startup.py "${args[@]}"
