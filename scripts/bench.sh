#!/usr/bin/env bash
# Builds a Release and prints what the instrument costs at 48 kHz on this
# machine: the organ for each model and key count, each effect alone, all
# eight together, the whole instrument, the process calls that carry an event
# against a steady playing block, and the construction times. Then a table
# for each goal of the open editor's cost, the goal's limit beside each
# figure: the editor at rest through the built plug-in, a chord playing (a
# share of a core), and the window's frames in the frame benchmarks (the
# drawing thread's CPU time and allocations a frame), with the Cairo back
# end and with OpenGL ES (Mesa's llvmpipe where there is no GPU) side by
# side; the goals are Cairo's. Run it on an otherwise idle machine: the
# figures are times.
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

# ---- The editor's goals ----------------------------------------------------
# The frame benchmarks run once, every case a tenth of the time of the cases
# above; the CPU tool takes each page, panel and zoom for a few seconds, with
# each renderer.
cmake --build "$build" --target editor_frame_cost_bench palewick_flanger_bench tolvanel-editor-cpu Tolvanel >/dev/null
frame_time=$(awk -v t="$min_time" 'BEGIN { s = t / 10; print (s < 0.05 ? 0.05 : s) }')
cpu_seconds=$(awk -v t="$min_time" 'BEGIN { s = 4 * t; print (s < 2 ? 2 : s) }')
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$build/bench/editor/editor_frame_cost_bench" --benchmark_min_time="$frame_time" --benchmark_format=csv \
  2>/dev/null >"$scratch/frames.csv"
"$build/bench/palewick/palewick_flanger_bench" --benchmark_min_time="$frame_time" --benchmark_format=csv \
  2>/dev/null >"$scratch/flanger.csv"

cpu_tool=$(ls "$build"/tools/*/tolvanel-editor-cpu | head -n 1)
for renderer in cpu gpu; do
  {
    TOLVANEL_RENDERER=$renderer "$cpu_tool" "$build/bundles/Tolvanel.clap" --page all --panel all \
      --seconds "$cpu_seconds" 2>/dev/null | tail -n +3 | sed 's/^organ page  /organ page, Continental/'
    TOLVANEL_RENDERER=$renderer "$cpu_tool" "$build/bundles/Tolvanel.clap" --page organ --set model=Compact \
      --seconds "$cpu_seconds" 2>/dev/null | tail -n +3 | sed 's/^organ page  /organ page, Compact    /'
    TOLVANEL_RENDERER=$renderer "$cpu_tool" "$build/bundles/Tolvanel.clap" --page fx --panel flanger \
      --set fx_flanger_mix=0.5 --seconds "$cpu_seconds" 2>/dev/null | tail -n +3 |
      sed 's/Flanger panel/Flanger panel, Mix 0.5/'
  } >"$scratch/cpu-$renderer.txt"
done

# The share of a core at rest: the editor's (window thread and GL driver) for
# each line of the CPU tool, Cairo's against the goal.
echo
awk '
  {
    if (!match($0, / +[0-9]+\.[0-9]+ +[0-9.]+ %/)) next
    view = substr($0, 1, RSTART - 1); sub(/ +$/, "", view)
    split(substr($0, RSTART), f, " ")
    key = view "/" f[1]
    if (!(key in seen)) { seen[key] = 1; order[++n] = key; label[key] = view; zoom[key] = f[1] }
    share[key, FILENAME ~ /gpu/ ? "gpu" : "cpu"] = f[2]
  }
  END {
    printf "At rest, a chord playing: the editor'"'"'s share of a core (goal with Cairo: at most 2.5 %%, 4 %% with the Flanger'"'"'s panel)\n"
    printf "%-56s %5s | %8s %6s | %10s\n", "", "zoom", "Cairo", "goal", "OpenGL ES"
    for (i = 1; i <= n; i++) {
      k = order[i]
      limit = label[k] ~ /Flanger/ ? 4 : 2.5
      c = share[k, "cpu"]
      printf "%-56s %5s | %6.1f %% %4.1f %s | %8.1f %%\n", label[k], zoom[k], c, limit,
             (c + 0 <= limit ? "ok  " : "OVER"), share[k, "gpu"]
    }
  }' "$scratch/cpu-cpu.txt" "$scratch/cpu-gpu.txt"

# One table of the frame benchmarks: the rows whose name starts with `family`,
# the counter `counter` of each back end beside the limit (`limit` an awk
# expression of the zoom, the view and the effect).
goal_table() {  # title, family, counter, format, limit expression
  awk -F, -v family="$2" -v counter="\"$3\"" -v format="$4" -v title="$1" '
    function describe(name, label,    part, n, i, kv, view, effect, text, knob) {
      n = split(name, part, "/")
      view = ""; effect = ""; text = ""; knob = ""
      for (i = 3; i <= n; i++) {
        split(part[i], kv, ":")
        if (kv[1] == "zoom%") zoom = sprintf("%.2f", kv[2] / 100)
        else if (kv[1] == "view") view = kv[2]
        else if (kv[1] == "effect") effect = kv[2]
        else if (kv[1] == "knob") knob = kv[2]  # the label names it
        else if (kv[1] == "switch") text = kv[2] == 1 ? ", a page switch" : ", painted again"
        else if (kv[1] == "turning") text = kv[2] == 1 ? "flanger display, feedback turning" : "flanger display, steady"
        else if (kv[1] == "damage_only") text = text (kv[2] == 1 ? ", as the window paints" : ", whole")
      }
      if (knob != "") return label
      if (view == "") return text
      if (view == 0) return "organ page, Continental" text
      if (view == 1) return "organ page, Compact" text
      split("Filter Distortion Chorus Flanger Delay Reverb EQ Rotary", names, " ")
      return "effects page, " names[effect + 1] " panel" text
    }
    /^name,/ { delete column; for (i = 1; i <= NF; i++) column[$i] = i; next }
    {
      name = $column["name"]; gsub(/"/, "", name)
      if (index(name, family) != 1) next
      label = $column["label"]; gsub(/"/, "", label)
      split(name, part, "/")
      view = describe(name, label)
      key = view "/" zoom
      if (!(key in seen)) { seen[key] = 1; order[++n] = key; text[key] = view; zooms[key] = zoom; limits[key] = '"$5"' }
      value[key, part[2]] = $column[counter]
    }
    END {
      print title
      printf "%-56s %5s | %9s %9s | %9s\n", "", "zoom", "Cairo", "goal", "OpenGL ES"
      for (i = 1; i <= n; i++) {
        k = order[i]
        c = value[k, "cairo"]
        printf "%-56s %5s | " format " " format " %s | " format "\n", text[k], zooms[k], c, limits[k],
               (c + 0 <= limits[k] ? "ok  " : "OVER"), value[k, "gles"]
      }
    }' "$scratch/frames.csv" "$scratch/flanger.csv"
}

echo
goal_table "Only the oscilloscope moved: the frame's drawing-thread CPU, ms (goal: under 0.1 ms)" \
  BM_ScopeOnly/ thread_ms "%9.3f" 0.1
echo
goal_table "One knob moving (host automation): the frame's drawing-thread CPU, ms (goal: under 0.5 ms)" \
  BM_HostAutomation/ thread_ms "%9.3f" 0.5
echo
goal_table "At rest, the oscilloscope and the animated displays moving: allocations a frame (goal: none)" \
  BM_Rest/ allocs "%9.1f" 0
echo
goal_table "The whole page painted: the frame's drawing-thread CPU, ms (goal: under 3 ms at 1.00, 4 ms at 1.25)" \
  BM_WholePage/ thread_ms "%9.3f" 'zoom == "1.00" ? 3 : 4'
echo
goal_table "The flanger display alone: its frame's drawing-thread CPU, ms (goal: under 0.5 ms)" \
  BM_FlangerFrame/ thread_ms "%9.3f" 0.5
