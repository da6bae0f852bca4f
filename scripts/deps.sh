#!/usr/bin/env bash
# Installs what building and testing Vorn needs and is missing. Safe to run again: it asks apt-get
# only for packages that are not installed, and runs npm ci only when the lock file changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev
  libbrotli-dev libsodium-dev libsoup-3.0-dev zlib1g-dev nlohmann-json3-dev libgtest-dev
  xvfb xauth dbus dbus-x11 libglib2.0-bin webkit2gtk-driver minisign python3 x11-utils xclip
  clang-format tmux xdotool less
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

command -v node >/dev/null || { echo "deps: Node.js 20 is required" >&2; exit 1; }

# npm ci only when node_modules is missing or older than the lock file.
stamp=web/node_modules/.vorn-installed
if [[ ! -f "$stamp" || web/package-lock.json -nt "$stamp" ]]; then
  (cd web && npm ci --no-audit --no-fund)
  touch "$stamp"
fi
