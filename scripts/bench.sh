#!/usr/bin/env bash
# Builds a Release and prints one table of what the instrument costs at 48 kHz
# on this machine: the organ for each model and key count, each effect alone,
# all eight together, the whole instrument, the process calls that carry an
# event against a steady playing block, and the construction times; then what
# the editor's drawing costs, with the Cairo back end and with both back ends
# side by side.
# Run it on an otherwise idle machine: the figures are wall-clock times.
#
#   scripts/bench.sh [seconds-per-case]    (default 0.5)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh >/dev/null
build=${BUILD_DIR:-build-release}
min_time=${1:-0.5}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target engine_bench effects_bench instrument_bench >/dev/null
cmake --build "$build" --target palewick_knob_bench palewick_displays_bench toolkit_editor_frame_bench editor_frame_bench \
  editor_browser_bench >/dev/null

run() {  # executable, filter: each benchmark in a run of its own, since the CSV form holds one set of counters a run
  local name
  "$build/bench/$1" --benchmark_filter="$2" --benchmark_list_tests 2>/dev/null | while read -r name; do
    name=$(printf '%s' "$name" | sed 's/[][\\.*^$+?(){}|]/\\&/g')
    "$build/bench/$1" --benchmark_filter="^$name\$" --benchmark_min_time="$min_time" --benchmark_format=csv 2>/dev/null
  done
}

{
  run engine/engine_bench '.'
  run effects/effects_bench 'BM_Chain'
  run instrument/instrument_bench 'BM_Instrument'
  run instrument/instrument_bench 'BM_EventBlock'
} | awk -F, '
  /^name,/ {
    delete column
    for (i = 1; i <= NF; i++) column[$i] = i
    next
  }
  {
    label = $column["label"]; gsub(/"/, "", label)
    if (label == "") next
    if (column["\"x_steady\""] && $column["\"x_steady\""] != "") {
      events[++e] = sprintf("%-96s %10.1f us %10.2f x steady", label, $column["\"event_us\""], $column["\"x_steady\""])
    } else if (column["\"ns_per_sample\""] && $column["\"ns_per_sample\""] != "") {
      ns = $column["\"ns_per_sample\""]
      rows[++n] = sprintf("%-96s %10.1f ns %10.1f x", label, ns, $column["\"realtime_x\""])
    } else {
      unit = $column["time_unit"]
      built[++m] = sprintf("%-96s %10.2f %s", label, $column["real_time"], unit)
    }
  }
  END {
    printf "%-96s %13s %12s\n", "at 48 kHz, one core", "per sample", "real time"
    for (i = 1; i <= n; i++) print rows[i]
    for (i = 1; i <= e; i++) print events[i]
    for (i = 1; i <= m; i++) print built[i]
  }'

# The second table: what the editor's drawing costs with the Cairo back end,
# per frame: thirty knobs painted whole, each live display at its panel size
# (painted whole, or only where it changed, with its values steady or
# turning), and the window's frame painted whole or only where it changed
# while the oscilloscope moves, the stand-in's and the editor's own with the
# organ page of each model; and a key typed into the preset browser's search
# field, the whole list filtered, laid out and drawn. The reverb display's
# tail, which a worker thread works out, comes with the displays.
echo
{
  run palewick/palewick_knob_bench '.'
  run palewick/palewick_displays_bench '.'
  run toolkit/toolkit_editor_frame_bench '.'
  run editor/editor_frame_bench 'BM_MainWindowFrame|BM_EffectsPage'
  run editor/editor_browser_bench '.'
} | awk -F, '
  /^name,/ {
    delete column
    for (i = 1; i <= NF; i++) column[$i] = i
    next
  }
  {
    name = $column["name"]; gsub(/"/, "", name)
    extra = ""
    if (column["\"core%_at_60fps\""] && $column["\"core%_at_60fps\""] != "")
      extra = sprintf("%6.1f %% of a core at 60 fps, %5.1f %% painted", $column["\"core%_at_60fps\""], $column["\"painted%\""])
    rows[++n] = sprintf("%-62s %8.3f %s  %s", name, $column["real_time"], $column["time_unit"], extra)
  }
  END {
    printf "%-62s %11s\n", "editor drawing, Cairo, one core", "per frame"
    for (i = 1; i <= n; i++) print rows[i]
  }'

# The third table: one frame of the busy view (300 shadowed gradient cards,
# 100 labels, 30 dials), built, laid out and drawn by each back end in turn,
# Cairo into an image, OpenGL ES offscreen (Mesa's llvmpipe where no GPU is
# present). "window thread" is the CPU the drawing thread spends, "process"
# all threads together (the GL driver's own rasteriser threads included).
cmake --build "$build" --target toolkit_renderer_bench >/dev/null
echo
run toolkit/toolkit_renderer_bench '.' | awk -F, '
  /^name,/ {
    delete column
    for (i = 1; i <= NF; i++) column[$i] = i
    next
  }
  {
    name = $column["name"]; gsub(/"/, "", name)
    split(name, part, "/")
    zoom = part[3]; sub(/zoom%:/, "", zoom)
    looks = part[4]; sub(/unique_looks:/, "", looks)
    rows[++n] = sprintf("%-8s %6s%% %-10s %12.2f %16.2f %12.2f %8d", part[2], zoom, looks == 1 ? "unique" : "repeating",
                        $column["real_time"], $column["\"thread_ms\""], $column["\"process_ms\""], $column["\"draws\""])
  }
  END {
    printf "%-8s %7s %-10s %12s %16s %12s %8s\n", "busy view", "zoom", "looks", "ms a frame", "window thread ms", "process ms", "draws"
    for (i = 1; i <= n; i++) print rows[i]
  }'
