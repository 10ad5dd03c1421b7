#!/usr/bin/env bash
# The icon font (Font Awesome 5 Free, Solid face) from the npm registry, unpacked into the cache
# folder where CMake finds it. Keep the version in step with app/shell/CMakeLists.txt.
set -euo pipefail
version=5.6.3
cache="${BRANTEL_CACHE:-$HOME/.cache/brantel}"
target="$cache/fontawesome-free-$version"
[ -f "$target/webfonts/fa-solid-900.ttf" ] && exit 0

echo "setup: fetching @fortawesome/fontawesome-free@$version"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "@fortawesome/fontawesome-free@$version" >/dev/null)
mkdir -p "$work/unpacked"
tar -xzf "$work"/fortawesome-fontawesome-free-"$version".tgz -C "$work/unpacked"
mkdir -p "$work/result/webfonts"
cp "$work/unpacked/package/webfonts/fa-solid-900.ttf" "$work/result/webfonts/"
cp "$work/unpacked/package/LICENSE.txt" "$work/result/"
mkdir -p "$cache"
rm -rf "$target"
mv "$work/result" "$target"
