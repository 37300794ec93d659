#!/usr/bin/env bash
# Builds a Release and installs it with `cmake --install` into the home folder's
# plug-in folders: Tolvanel.clap into ~/.clap, Tolvanel.vst3 into ~/.vst3. Then
# renders a short demo through the installed plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
build=${BUILD_DIR:-build-release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANEL_BUILD_TESTS=OFF -DTOLVANEL_BUILD_BENCH=OFF
cmake --build "$build"
# The prefix is named, so a build folder configured with another one still
# installs here.
cmake --install "$build" --prefix "$HOME"
echo "Installed $HOME/.clap/Tolvanel.clap and $HOME/.vst3/Tolvanel.vst3"

# A short demo, rendered through the installed plug-in.
demo="$build/tolvanel-demo.wav"
"$build/tools/render/tolvanel-render" --plugin "$HOME/.clap/Tolvanel.clap" --preset "Garage" --set "gain=-12 dB" "$demo"
echo "Listen to the demo: $demo"
