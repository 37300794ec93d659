#!/usr/bin/env bash
# Builds the plug-in and takes screenshots of the whole editor window through
# it (a private Xvfb, every zoom, both pages, both models, with the right end of
# each header three times as large, and the preset browser at 100% and 125%
# with no query, a query of few results and one of none), into a folder to
# look at.
#
#   tools/editor_shots/take.sh [output directory]     (default: editor-shots)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
out=${1:-editor-shots}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target tolvanel-editor-shots Tolvanel >/dev/null
"$build/tools/editor_shots/tolvanel-editor-shots" "$build/bundles/Tolvanel.clap" "$out"
