# SPDX-License-Identifier: Apache-2.0
# Sourced by the scripts that need an X display.  start_virtual_display FROM TO
# starts Xvfb on the first free display number between FROM and TO, exports
# DISPLAY, sets xvfb_pid and waits until the display accepts connections.
# Returns 1 when no number is free or the display does not come up.
start_virtual_display() {
  local n
  xvfb_pid=""
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  [ -n "$xvfb_pid" ] || return 1
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && return 0
    sleep 0.1
  done
  return 1
}
