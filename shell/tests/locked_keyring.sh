#!/usr/bin/env bash
# Runs the credential store's locked-keyring test against a keyring of its own: a private
# session bus and gnome-keyring in a throwaway home, so locking it touches nothing else.
set -euo pipefail
tests=$1
command -v dbus-daemon >/dev/null && command -v gnome-keyring-daemon >/dev/null && command -v dbus-send >/dev/null || {
  echo "locked_keyring: dbus-daemon, gnome-keyring-daemon or dbus-send missing; skipped"; exit 0; }
home=$(mktemp -d); run=$(mktemp -d); chmod 700 "$run"
bus_pid=""
cleanup() { [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null; rm -rf "$home" "$run"; }
trap cleanup EXIT
export HOME=$home XDG_RUNTIME_DIR=$run
unset DISPLAY
{ read -r addr; read -r bus_pid; } < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$addr
# The keyring daemon runs on this bus and ends with it.
eval "$(printf 'ci' | gnome-keyring-daemon --unlock --components=secrets)"
# Lock the login keyring through the Secret Service's own call; nothing here can unlock it.
dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
  org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login >/dev/null
ROZEVIZ_LOCKED_KEYRING_TEST=1 "$tests" --gtest_filter='RealKeyring.ALockedKeyringIsNoSecurePlace'
