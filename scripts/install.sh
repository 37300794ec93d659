#!/usr/bin/env bash
# Builds a Release, installs Tolvanel.clap into ~/.clap and Tolvanel.vst3 into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
build=${BUILD_DIR:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANEL_BUILD_TESTS=OFF -DTOLVANEL_BUILD_BENCH=OFF
cmake --build "$build"
mkdir -p "$HOME/.clap" "$HOME/.vst3"
rm -rf "$HOME/.clap/Tolvanel.clap" "$HOME/.vst3/Tolvanel.vst3"
cp "$build/bundles/Tolvanel.clap" "$HOME/.clap/"
cp -r "$build/bundles/Tolvanel.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.clap/Tolvanel.clap and $HOME/.vst3/Tolvanel.vst3"

# A short demo, rendered through the installed plug-in.
demo="$build/tolvanel-demo.wav"
"$build/tools/render/tolvanel-render" --plugin "$HOME/.clap/Tolvanel.clap" --preset "Garage" --set "gain=-12 dB" "$demo"
echo "Listen to the demo: $demo"
