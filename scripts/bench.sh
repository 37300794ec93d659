#!/usr/bin/env bash
# Builds a Release and prints one table of what the instrument costs at 48 kHz
# on this machine: the organ for each model and key count, each effect alone,
# all eight together, the whole instrument, the process calls that carry an
# event against a steady playing block, and the construction times; then what
# the editor's drawing costs, with the Cairo back end and with both back ends
# side by side; and the open editor's share of a core while a chord plays,
# through the built plug-in, on each page and with each effect's panel.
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
      x_around = column["\"x_around\""] ? $column["\"x_around\""] : ""
      x_next = column["\"x_next\""] ? $column["\"x_next\""] : ""
      x_next_around = column["\"x_next_around\""] ? $column["\"x_next_around\""] : ""
      events[++e] = sprintf("%-96s %10.1f us %10.2f x steady %6.2f x around %6.2f / %4.2f x next 40 ms", label, $column["\"event_us\""], $column["\"x_steady\""], x_around, x_next, x_next_around)
      if (x_next + 0 > worst_next) { worst_next = x_next + 0; worst_n = label }
      if ($column["\"x_steady\""] + 0 > worst_x) { worst_x = $column["\"x_steady\""] + 0; worst = label }
      if (x_around + 0 > worst_around) { worst_around = x_around + 0; worst_a = label }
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
    if (e) printf "%-96s %13s %10.2f x steady\n", "worst process call (goal: under 1.5 x steady): " worst, "", worst_x
    if (e) printf "%-96s %13s %10.2f x around\n", "worst against the dearer settled state around it: " worst_a, "", worst_around
    if (e) printf "%-96s %13s %10.2f x steady\n", "worst block of the 40 ms after an event: " worst_n, "", worst_next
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

# The third table: a frame drawn by each back end in turn, side by side:
# the busy view (300 shadowed gradient cards, 100 labels, 30 dials) and the
# editor's organ and effects pages (keys held, the oscilloscope moving),
# painted whole, and the pages painted as the window paints them, only where
# they changed; and the flanger display alone at its panel size while the
# comb sweeps, its settings steady or the feedback turning, painted whole or
# as the window paints it. Cairo draws into an image, OpenGL ES offscreen (Mesa's
# llvmpipe where no GPU is present), each frame waited for. "window thread"
# is the CPU the drawing thread spends, "process" all threads together (the GL
# driver's own rasteriser threads included).
cmake --build "$build" --target toolkit_renderer_bench editor_page_renderer_bench palewick_flanger_bench >/dev/null
echo
{
  run toolkit/toolkit_renderer_bench '.'
  run editor/editor_page_renderer_bench '.'
  run palewick/palewick_flanger_bench '.'
} | awk -F, '
  /^name,/ {
    delete column
    for (i = 1; i <= NF; i++) column[$i] = i
    next
  }
  {
    name = $column["name"]; gsub(/"/, "", name)
    n_parts = split(name, part, "/")
    view = ""; zoom = ""
    for (i = 3; i <= n_parts; i++) {
      split(part[i], kv, ":")
      if (kv[1] == "zoom%") zoom = kv[2]
      else if (kv[1] == "unique_looks") view = kv[2] == 1 ? "busy view, new looks" : "busy view"
      else if (kv[1] == "page") page = kv[2] == 1 ? "effects page" : "organ page"
      else if (kv[1] == "whole") view = page (kv[2] == 1 ? ", whole" : ", changes")
      else if (kv[1] == "turning") view = kv[2] == 1 ? "flanger, turning" : "flanger, steady"
      else if (kv[1] == "damage_only") view = view (kv[2] == 1 ? ", changes" : ", whole")
    }
    key = view "/" zoom
    if (!(key in seen)) { seen[key] = 1; order[++n] = key; label[key] = view; zooms[key] = zoom }
    cell[key, part[2]] = sprintf("%8.2f %8.2f %8.2f %6d", $column["real_time"], $column["\"thread_ms\""],
                                 $column["\"process_ms\""], $column["\"draws\""])
  }
  END {
    printf "%-26s %5s | %-33s | %-33s\n", "a frame, ms", "", "Cairo", "OpenGL ES"
    printf "%-26s %5s | %8s %8s %8s %6s | %8s %8s %8s %6s\n", "", "zoom", "wall", "window", "process", "draws",
           "wall", "window", "process", "draws"
    for (i = 1; i <= n; i++) {
      k = order[i]
      printf "%-26s %4s%% | %s | %s\n", label[k], zooms[k], cell[k, "cairo"], cell[k, "gles"]
    }
  }'

# The fourth table: the open editor at rest through the built plug-in under
# Xvfb (tolvanel-editor-cpu), a chord playing and the pointer still, on the
# organ page and on the effects page with each effect's panel, at zoom 1.0
# and 1.25, and the Flanger's panel once more with its comb at Mix 0.5;
# first with Cairo, then through OpenGL ES (Mesa's llvmpipe where no GPU is
# present). The goal, with Cairo: at most 2.5 % of a core, 4 % with the
# Flanger's panel.
cmake --build "$build" --target tolvanel-editor-cpu Tolvanel >/dev/null
cpu_seconds=$(awk -v t="$min_time" 'BEGIN { s = 6 * t; print (s < 2 ? 2 : s) }')
for renderer in cpu gpu; do
  echo
  export TOLVANEL_RENDERER=$renderer
  "$build/tools/editor_shots/tolvanel-editor-cpu" "$build/bundles/Tolvanel.clap" --page all --panel all \
    --seconds "$cpu_seconds" 2>/dev/null
  echo "with the Flanger at Mix 0.5:"
  "$build/tools/editor_shots/tolvanel-editor-cpu" "$build/bundles/Tolvanel.clap" --page fx --panel flanger \
    --set fx_flanger_mix=0.5 --seconds "$cpu_seconds" 2>/dev/null | tail -n +3
done
