#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The layouts are the ones the targets' sources describe at their top. Run it
again after changing a layout; the fuzzers grow their own corpora from these
seeds in a copy (scripts/fuzz.sh), never here.
"""
import json
import pathlib
import shutil
import struct

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
CORPUS = HERE / "corpus"

DEFAULT = (ROOT / "tests" / "data" / "default_state.json").read_text().strip()
MINIMAL = b'{"params":{},"fields":{}}'


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode())


# --- fuzz_state_document: [read chunk] [framing] [cut] document ----------------

def edited(change):
    document = json.loads(DEFAULT)
    change(document)
    return json.dumps(document, separators=(",", ":"))


def set_param(key, value):
    return lambda d: d["params"].__setitem__(key, value)


def state_seeds():
    t = "fuzz_state_document"
    docs = {
        "default": DEFAULT,
        "tuning_500": edited(set_param("tuning", {"f32": 500.0})),
        "tuning_as_i32": edited(set_param("tuning", {"i32": 440})),
        "model_index": edited(set_param("model", {"i32": 1})),
        "model_wrong_case": edited(set_param("model", {"string": "Compact"})),
        "choice_index_out_of_range": edited(set_param("fx_delay_type", {"i32": 99})),
        "octave_out_of_range": edited(set_param("octave", {"i32": 2147483647})),
        "float_null": edited(set_param("gain", {"f32": None})),
        "preset_only": edited(set_param("preset", {"string": "cont_garage"})),
        "unknown_param": edited(set_param("tunning", {"f32": 441.0})),
        "zoom_075": edited(lambda d: d["fields"].__setitem__("ui-zoom", "0.75")),
        "zoom_null": edited(lambda d: d["fields"].__setitem__("ui-zoom", "null")),
        "unknown_fields": edited(lambda d: d["fields"].update({"fx_wet": "1", "mod_x_1": "2", "slider_x_3": "3"})),
        "no_version": edited(lambda d: d.pop("version")),
        "no_fields": edited(lambda d: d.pop("fields")),
        "extra_members": edited(lambda d: d.update({"editor": {"nested": [1, {"a": None}]}})),
        "minimal": MINIMAL.decode(),
        "second_params": '{"params":{},"params":{},"fields":{}}',
        "two_values": '{"params":{"gain":{"f32":1.0,"i32":1}},"fields":{}}',
        "huge_numbers": '{"params":{"tuning":{"f32":1e39},"gain":{"f32":-3.4e38},"octave":{"i32":-2147483649}},'
                        '"fields":{"ui-zoom":"1e39"}}',
        "escapes": '{"params":{"m\\u006fdel":{"string":"comp\\u0061ct"}},"fields":{"ui-zoom":" 1.25 "}}',
    }
    for name, doc in docs.items():
        write(t, name, bytes([0, 0, 0]) + doc.encode())
    write(t, "default_newline", bytes([0, 0, 0]) + (DEFAULT + "\n").encode())
    write(t, "default_trailing_junk", bytes([0, 0, 0]) + (DEFAULT + "x").encode())
    # Awkward streams: one byte per read, three per read into the active
    # instance, a length field 7 short or 7 long, an end or an error midway.
    write(t, "default_bytewise", bytes([1, 0, 0]) + DEFAULT.encode())
    write(t, "default_active_chunks", bytes([3, 0x80, 0]) + DEFAULT.encode())
    write(t, "default_length_short", bytes([0, 0x09 << 1, 0]) + DEFAULT.encode())
    write(t, "default_length_long", bytes([0, 0x07 << 1, 0]) + DEFAULT.encode())
    write(t, "default_ends_midway", bytes([0, 0x20, 100]) + DEFAULT.encode())
    write(t, "default_fails_midway", bytes([64, 0x40, 100]) + DEFAULT.encode())
    # Raw streams, the length field written out.
    minimal = docs["minimal"].encode()
    write(t, "stream_length_beyond_end", bytes([0, 1, 0]) + struct.pack("<Q", 300) + minimal)
    write(t, "stream_length_over_cap", bytes([0, 1, 0]) + struct.pack("<Q", 0x10000001) + minimal)
    write(t, "stream_short_length", bytes([0, 1, 0]) + b"\x19\x00\x00")


def state_dictionary():
    """fuzz/state.dict: the document's structure and every key and choice id it holds."""
    tokens = ["{", "}", ":", ",", '"', '\\"', "\\u0000", "null", "true", "false", "-0", "1e39", "0.75",
              '"version"', '"params"', '"fields"', '"f32"', '"i32"', '"bool"', '"string"', '"ui-zoom"', '"fx_', '"mod_']
    document = json.loads(DEFAULT)
    tokens += [f'"{key}"' for key in document["params"]]
    tokens += sorted({f'"{v["string"]}"' for v in document["params"].values() if "string" in v})

    def escaped(token):
        return token.replace("\\", "\\\\").replace('"', '\\"')

    lines = ["# Tokens of the state document for fuzz_state_document; written by make_seeds.py."]
    lines += [f'"{escaped(token)}"' for token in tokens]
    (HERE / "state.dict").write_text("\n".join(lines) + "\n")


# --- fuzz_param_text: [parameter] [options] [value: 8 bytes] text -----------------

NAN = struct.pack("<d", float("nan"))
INF = struct.pack("<d", float("inf"))
HALF = struct.pack("<d", 0.5)
ONE_F = struct.pack("<f", 1.0) + struct.pack("<f", 0.0)

PARAMS = {"preset": 0, "model": 1, "slider_1": 2, "tab_1": 8, "bass_level": 20, "vib_rate": 24, "low_cut": 30,
          "oct_tone": 28, "octave": 35, "tuning": 36, "gain": 38, "fx_filter_mode": 40, "fx_filter_cutoff": 41,
          "fx_chorus_sync": 56, "fx_chorus_tone": 64, "fx_reverb_pre": 90, "fx_eq_lcut": 92, "fx_kind_1": 109,
          "mod_via_1": 136, "mod_amt_1": 135}


def text_seeds():
    t = "fuzz_param_text"
    cases = [
        ("gain", "-6 dBFS", HALF), ("gain", "-inf", NAN), ("gain", "1e30 dB", INF),
        ("tuning", " 441.5 Hz ", HALF), ("tuning", "nan", NAN), ("vib_rate", "+4.5", ONE_F),
        ("low_cut", "Off", HALF), ("oct_tone", "2.7x", INF), ("slider_1", "8", HALF),
        ("fx_filter_cutoff", "1.5 kHz", HALF), ("fx_filter_cutoff", "a#3, -20 cents", NAN),
        ("fx_filter_cutoff", "C-1", INF), ("fx_filter_cutoff", "E555555555", HALF),
        ("fx_filter_cutoff", "C-555555555", NAN), ("fx_eq_lcut", " OFF ", HALF), ("fx_chorus_tone", "off", ONE_F),
        ("fx_reverb_pre", "80 ms", HALF), ("fx_reverb_pre", "500", NAN),
        ("octave", "-2", HALF), ("octave", "+3", INF), ("fx_kind_1", "15", NAN),
        ("tab_1", "On", HALF), ("tab_1", "TRUE", NAN),
        ("model", "Compact", HALF), ("preset", "Garage", NAN), ("bass_level", "Mf", INF),
        ("fx_filter_mode", "Lowpass", HALF), ("fx_chorus_sync", "1/8T", HALF), ("mod_via_1", "\u2014", NAN),
        ("mod_amt_1", "-0.01", HALF),
    ]
    for i, (param, text, value) in enumerate(cases):
        options = 1 | (64 << 1) if i % 2 == 0 else (3 << 1)
        write(t, f"{i:02}_{param}", bytes([PARAMS[param], options]) + value + text.encode())


# --- fuzz_process_session ---------------------------------------------------------

RATES = {44100: 0, 48000: 1, 0: 2, "nan": 3, "inf": 4, "-inf": 5, 1: 6, 8000: 7, 11025: 8, 22050: 9,
         88200: 10, 96000: 11, 192000: 12, 384000: 13}


def odd(value):
    table = {0.0: 0, 1.0: 2, -1.0: 3, 0.5: 4, "nan": 5, "inf": 6, "-inf": 7, 1e300: 8}
    if value in table:
        return bytes([table[value]])
    return bytes([0xFE]) + struct.pack("<d", value)


def header(layout=0, rate=48000, max_frames=512):
    return bytes([layout, RATES[rate]]) + struct.pack("<H", max_frames)


def note(kind, time, key, velocity=1.0, channel=0):
    return bytes([kind]) + struct.pack("<Hh", time, key) + odd(velocity) + struct.pack("<hb", channel, -1)


def note_on(time, key, velocity=1.0):
    return note(0, time, key, velocity)


def note_off(time, key):
    return note(1, time, key, 0.0)


def midi(time, status, data1, data2):
    return bytes([3]) + struct.pack("<H", time) + bytes([status, data1, data2])


def param(time, index, fraction=None, value=None, mod=False):
    out = bytes([5 if mod else 4]) + struct.pack("<H", time) + bytes([index])
    if value is not None:
        return out + bytes([0x80]) + odd(value)
    return out + bytes([0]) + struct.pack("<H", int(fraction * 65535))


def transport(time, tempo):
    return bytes([6]) + struct.pack("<H", time) + odd(tempo) + struct.pack("<I", 1)


def block(frames, events=(), tempo=120.0, flags=1):
    return bytes([0]) + struct.pack("<H", frames) + bytes([flags]) + odd(tempo) + bytes([len(events)]) + b"".join(events)


START, STOP, RESET = bytes([3]), bytes([4]), bytes([5])


def reactivate(layout, rate, max_frames):
    return bytes([6]) + header(layout, rate, max_frames)


def save_load():
    return bytes([7, 0])


def session_seeds():
    t = "fuzz_process_session"
    chord = [note_on(0, 60), note_on(10, 64, 0.7), note_on(20, 67, 0.5)]
    write(t, "chord", header() + block(512, chord) + block(512) + block(512, [note_off(100, 60), note_off(600, 64)])
          + block(512))
    write(t, "odd_keys_and_velocities", header(rate=44100) + block(256, [
        note_on(0, -1), note_on(1, 127, "nan"), note_on(2, 128, "inf"), note_on(3, 32767, -1.0),
        note_on(4, 60, 1e300), note(2, 5, -1), note_off(70000 % 65536, 127)]) + block(256))
    write(t, "nan_rate", header(rate="nan", max_frames=4096) + block(4096, chord) + block(1) + block(0, chord))
    write(t, "zero_rate", header(rate=0, max_frames=64) + block(64, chord) + block(64))
    write(t, "rate_384k", header(rate=384000, max_frames=4096) + block(4096, chord) + block(4096))
    write(t, "rate_8k_mono", header(layout=2, rate=8000, max_frames=300) + block(300, chord) + block(299))
    write(t, "no_port", header(layout=4) + block(512, chord) + block(512))
    write(t, "automation", header() + block(512, chord + [
        param(0, 38, 1.0), param(50, 41, 0.1), param(60, 1, 1.0), param(70, 36, value="nan"),
        param(80, 89, value="inf"), param(90, 109, 0.5), param(100, 24, value=-1.0),
        param(110, 45, 0.8, mod=True), param(120, 38, value=1e300, mod=True)]) + block(512) + block(512))
    write(t, "midi", header() + block(512, [
        midi(0, 0x90, 60, 100), midi(5, 0xB0, 64, 127), midi(6, 0xB0, 1, 90), midi(7, 0xE0, 0, 127),
        midi(8, 0xD0, 50, 0), midi(9, 0x80, 60, 0), midi(10, 0xB0, 123, 0), midi(11, 0xF0, 1, 2)]) + block(512))
    write(t, "tempo", header() + block(512, chord + [transport(0, "nan"), transport(100, 0.0), transport(200, 1e300),
                                                     transport(300, -120.0)], tempo="inf")
          + block(512, [param(0, 78, 0.3)], tempo=0.0) + block(512, tempo="nan"))
    write(t, "past_block_end", header() + block(64, [note_on(63, 60), note_on(64, 61), note_on(65535, 62),
                                                    param(1000, 38, 0.0)]) + block(64))
    write(t, "unsorted", header() + block(128, [note_on(100, 60), note_on(0, 61), note_off(50, 60)], flags=2)
          + block(128))
    write(t, "lifecycle", header() + block(256, chord) + STOP + block(256) + START + RESET + block(256)
          + reactivate(0, 96000, 1024) + START + block(1024, chord) + save_load() + block(256)
          + reactivate(3, "inf", 16) + START + block(16, chord))
    write(t, "state_between_blocks", header() + block(256, chord) + save_load() + block(256)
          + bytes([7, 1]) + struct.pack("<H", 8 + len(MINIMAL)) + struct.pack("<Q", len(MINIMAL)) + MINIMAL
          + block(256) + STOP + bytes([7, 2, 2]) + param(0, 38, 0.2) + param(0, 1, 1.0) + START + block(256))
    burst = bytes([0xFF]) + struct.pack("<H", 2999) + note_on(10, 60)
    write(t, "burst", header() + bytes([0]) + struct.pack("<H", 512) + bytes([1]) + odd(120.0) + bytes([1]) + burst
          + block(512))


if __name__ == "__main__":
    if CORPUS.exists():
        shutil.rmtree(CORPUS)
    state_seeds()
    state_dictionary()
    text_seeds()
    session_seeds()
    for folder in sorted(CORPUS.iterdir()):
        print(f"{folder.name}: {len(list(folder.iterdir()))} seeds")
