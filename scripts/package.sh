#!/usr/bin/env bash
# Makes Vorn's release package from a build folder: the self-contained install folder "vorn"
# (bin/vorn, the web process extension in lib/vorn, the menu entry, the icons, install.sh), its
# .tar.gz and, given a minisign secret key, the package's .minisig and the update manifest that
# points at it.
#
# Usage: scripts/package.sh BUILD_DIR OUT_DIR
#   SIGN_KEY=path      minisign secret key: also write <package>.minisig and manifest.json
#   UPDATE_BASE_URL=   where the package will be served (default: the folder of the manifest
#                      address the build was configured with)
#   NOTES=text         release notes for the manifest
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?usage: scripts/package.sh BUILD_DIR OUT_DIR}
out=${2:?usage: scripts/package.sh BUILD_DIR OUT_DIR}
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
manifest_url=$(cache_value VORN_UPDATE_MANIFEST_URL)
[[ -n "$version" && -x "$build/desktop/vorn" ]] || { echo "package: $build holds no built Vorn" >&2; exit 1; }
extension=$build/desktop/page_extension/libvorn-page-extension.so
[[ -f "$extension" ]] || { echo "package: $build holds no web process extension ($extension)" >&2; exit 1; }

case $(uname -m) in
  x86_64) platform=linux-x86_64 ;;
  aarch64) platform=linux-aarch64 ;;
  *) platform=linux-$(uname -m) ;;
esac
name=vorn-$version-$platform

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d "$out/.stage-XXXXXX")
trap 'rm -rf "$stage"' EXIT
root=$stage/vorn

install -d "$root/bin" "$root/lib/vorn" "$root/share/applications"
install -m 755 "$build/desktop/vorn" "$root/bin/vorn"
# The program finds its web process extension at ../lib/vorn from its own folder.
install -m 644 "$extension" "$root/lib/vorn/libvorn-page-extension.so"
strip --strip-debug "$root/bin/vorn" "$root/lib/vorn/libvorn-page-extension.so" 2>/dev/null || true
install -m 644 packaging/vorn.desktop "$root/share/applications/vorn.desktop"
for icon in desktop/icons/*x*.png; do
  size=$(basename "$icon" .png)
  install -D -m 644 "$icon" "$root/share/icons/hicolor/$size/apps/vorn.png"
done
install -m 755 packaging/install.sh "$root/install.sh"
# Marks the folder as an installed package: only such a folder updates itself.
printf '%s\n' "$version" > "$root/.vorn-package"

rm -rf "${out:?}/vorn" "$out/$name.tar.gz" "$out/$name.tar.gz.minisig" "$out/manifest.json"
tar -C "$stage" --owner=0 --group=0 --numeric-owner -czf "$out/$name.tar.gz" vorn
mv "$root" "$out/vorn"
echo "package: $out/vorn and $out/$name.tar.gz"

if [[ -n "${SIGN_KEY:-}" ]]; then
  minisign -S -s "$SIGN_KEY" -m "$out/$name.tar.gz" -t "version:$version platform:$platform file:$name.tar.gz" >/dev/null
  base=${UPDATE_BASE_URL:-${manifest_url%/*}}
  VERSION="$version" PLATFORM="$platform" URL="${base%/}/$name.tar.gz" SIG="$out/$name.tar.gz.minisig" NOTES="${NOTES:-}" \
    python3 - > "$out/manifest.json" <<'PY'
import base64, datetime, json, os
signature = base64.b64encode(open(os.environ["SIG"], "rb").read()).decode()
print(json.dumps({
    "version": os.environ["VERSION"],
    "pub_date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
    "notes": os.environ["NOTES"],
    "platforms": {os.environ["PLATFORM"]: {"url": os.environ["URL"], "signature": signature}},
}, indent=2))
PY
  echo "package: signed; $out/$name.tar.gz.minisig and $out/manifest.json"
fi
