#!/bin/sh
# Installs Vorn for the current user, without root: copies this folder to PREFIX (by default
# ${XDG_DATA_HOME:-~/.local/share}/vorn/app) and registers its menu entry and icons with the
# desktop. An update replaces the whole folder, so it must not hold Vorn's own data
# (${XDG_DATA_HOME:-~/.local/share}/vorn) or settings (${XDG_CONFIG_HOME:-~/.config}/vorn).
# Usage: ./install.sh [PREFIX]
set -eu

here=$(cd -- "$(dirname -- "$0")" && pwd -P)
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
prefix=${1:-$data_home/vorn/app}

[ -x "$here/bin/vorn" ] && [ -f "$here/.vorn-package" ] || { echo "install.sh: run me from an unpacked Vorn package" >&2; exit 1; }
case $prefix in
  /*) ;;
  *) prefix=$(pwd -P)/$prefix ;;
esac

# An update swaps the install folder whole: Vorn's data and settings must not be inside it.
for own in "$data_home/vorn" "$config_home/vorn"; do
  case "${own%/}/" in
    "${prefix%/}"/*)
      echo "install.sh: $prefix would hold $own, which an update would replace; choose another folder" >&2
      exit 1 ;;
  esac
done

if [ "$here" != "$(cd -- "$prefix" 2>/dev/null && pwd -P || true)" ]; then
  # Only a folder that holds an earlier Vorn, or none, is replaced.
  if [ -e "$prefix" ] && [ ! -f "$prefix/.vorn-package" ]; then
    echo "install.sh: $prefix exists and is not a Vorn installation; choose another folder" >&2
    exit 1
  fi
  mkdir -p -- "$(dirname -- "$prefix")"
  staging=$(mktemp -d "$(dirname -- "$prefix")/.vorn-install-XXXXXX")
  trap 'rm -rf -- "$staging"' EXIT
  cp -R -- "$here/." "$staging/vorn"
  chmod 755 "$staging/vorn"
  if [ -e "$prefix" ]; then
    mv -- "$prefix" "$staging/previous"
  fi
  mv -- "$staging/vorn" "$prefix"
fi

# The menu entry names the installed program by its full path, quoted as desktop entries quote.
escaped=$(printf '%s' "$prefix/bin/vorn" | sed 's/[\\"`$]/\\&/g')
mkdir -p -- "$data_home/applications"
sed "s|^Exec=.*|Exec=\"$(printf '%s' "$escaped" | sed 's/[|&\\]/\\&/g')\"|" "$prefix/share/applications/vorn.desktop" \
  > "$data_home/applications/vorn.desktop.tmp"
mv -- "$data_home/applications/vorn.desktop.tmp" "$data_home/applications/vorn.desktop"

for icon in "$prefix"/share/icons/hicolor/*/apps/vorn.png; do
  size=$(basename -- "$(dirname -- "$(dirname -- "$icon")")")
  mkdir -p -- "$data_home/icons/hicolor/$size/apps"
  cp -- "$icon" "$data_home/icons/hicolor/$size/apps/vorn.png"
done

command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q "$data_home/applications" 2>/dev/null || true
command -v gtk-update-icon-cache >/dev/null 2>&1 && gtk-update-icon-cache -q -t "$data_home/icons/hicolor" 2>/dev/null || true

echo "Vorn is installed in $prefix; start it from the applications menu or with $prefix/bin/vorn"
