#!/usr/bin/env bash
# Starts a GUI program on the current display, or on a virtual one when there is none.
set -euo pipefail
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$@"
fi
echo "No display found: starting the program on a virtual X display (xvfb-run)." >&2
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
