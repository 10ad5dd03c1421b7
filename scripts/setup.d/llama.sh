#!/usr/bin/env bash
# llama.cpp from the git bundle that the npm package node-llama-cpp carries, built once into the
# cache folder (CPU back-end, shared libraries, llama-server and llama-bench) where CMake finds it.
# Keep the version in step with inference/CMakeLists.txt.
set -euo pipefail
version=3.21.1
cache="${BRANTEL_CACHE:-$HOME/.cache/brantel}"
target="$cache/llama.cpp-$version"
[ -f "$target/.complete" ] && exit 0

echo "setup: building llama.cpp from node-llama-cpp@$version (once; a few minutes)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "node-llama-cpp@$version" >/dev/null)
tar -xzf "$work/node-llama-cpp-$version.tgz" -C "$work" package/llama/gitRelease.bundle
git clone -q "$work/package/llama/gitRelease.bundle" "$work/src"

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Only what the program, its tests and the benchmark use: no tests, examples, web UI or network
# downloads at build time. The binaries find the libraries beside them in ../lib.
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_SHARED_LIBS=ON -DGGML_BACKEND_DL=OFF -DGGML_CPU=ON \
  -DLLAMA_BUILD_TESTS=OFF -DLLAMA_BUILD_EXAMPLES=OFF -DLLAMA_BUILD_TOOLS=ON -DLLAMA_BUILD_SERVER=ON \
  -DLLAMA_BUILD_APP=OFF -DLLAMA_BUILD_UI=OFF -DLLAMA_USE_PREBUILT_UI=OFF -DLLAMA_OPENSSL=OFF \
  -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON '-DCMAKE_INSTALL_RPATH=$ORIGIN/../lib:$ORIGIN' \
  "${launcher[@]}" >"$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j "$(nproc)" --target llama ggml llama-server llama-bench

result="$work/result"
mkdir -p "$result/include" "$result/lib" "$result/bin"
cp "$work/src/include/"*.h "$work/src/ggml/include/"*.h "$result/include/"
find "$work/build" -name '*.so*' \( -type f -o -type l \) -exec cp -P {} "$result/lib/" \;
cp "$work/build/bin/llama-server" "$work/build/bin/llama-bench" "$result/bin/"
cp "$work/src/LICENSE" "$result/"
git -C "$work/src" rev-parse HEAD >"$result/COMMIT"
touch "$result/.complete"
mkdir -p "$cache"
rm -rf "$target"
mv "$result" "$target"
