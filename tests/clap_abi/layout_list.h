// Every ABI struct and field whose layout is checked against the x86_64
// reference table. STRUCT(s) names a struct by its tag, FIELD(s, f) one of its
// fields. Expanded once in C and once in C++, so both compilers' views of the
// declarations are held to the same numbers.
#pragma once

// An X-macro: the includer defines STRUCT and FIELD, and each entry expands to one call, with
// every STRUCT entry followed by its own fields. A field added here must also have a row in the
// reference table, and the check runs in both C and C++. The entries for `clap_window`'s cocoa,
// x11, win32 and ptr are the members of one union in the CLAP headers, so they should all expect
// the same offset.
#define CLAP_ABI_LAYOUT_LIST(STRUCT, FIELD) \
   STRUCT(clap_version) \
   FIELD(clap_version, major) \
   FIELD(clap_version, minor) \
   FIELD(clap_version, revision) \
   STRUCT(clap_color) \
   FIELD(clap_color, alpha) \
   FIELD(clap_color, red) \
   FIELD(clap_color, green) \
   FIELD(clap_color, blue) \
   STRUCT(clap_istream) \
   FIELD(clap_istream, ctx) \
   FIELD(clap_istream, read) \
   STRUCT(clap_ostream) \
   FIELD(clap_ostream, ctx) \
   FIELD(clap_ostream, write) \
   STRUCT(clap_event_header) \
   FIELD(clap_event_header, size) \
   FIELD(clap_event_header, time) \
   FIELD(clap_event_header, space_id) \
   FIELD(clap_event_header, type) \
   FIELD(clap_event_header, flags) \
   STRUCT(clap_event_note) \
   FIELD(clap_event_note, header) \
   FIELD(clap_event_note, note_id) \
   FIELD(clap_event_note, port_index) \
   FIELD(clap_event_note, channel) \
   FIELD(clap_event_note, key) \
   FIELD(clap_event_note, velocity) \
   STRUCT(clap_event_note_expression) \
   FIELD(clap_event_note_expression, header) \
   FIELD(clap_event_note_expression, expression_id) \
   FIELD(clap_event_note_expression, note_id) \
   FIELD(clap_event_note_expression, port_index) \
   FIELD(clap_event_note_expression, channel) \
   FIELD(clap_event_note_expression, key) \
   FIELD(clap_event_note_expression, value) \
   STRUCT(clap_event_param_value) \
   FIELD(clap_event_param_value, header) \
   FIELD(clap_event_param_value, param_id) \
   FIELD(clap_event_param_value, cookie) \
   FIELD(clap_event_param_value, note_id) \
   FIELD(clap_event_param_value, port_index) \
   FIELD(clap_event_param_value, channel) \
   FIELD(clap_event_param_value, key) \
   FIELD(clap_event_param_value, value) \
   STRUCT(clap_event_param_mod) \
   FIELD(clap_event_param_mod, header) \
   FIELD(clap_event_param_mod, param_id) \
   FIELD(clap_event_param_mod, cookie) \
   FIELD(clap_event_param_mod, note_id) \
   FIELD(clap_event_param_mod, port_index) \
   FIELD(clap_event_param_mod, channel) \
   FIELD(clap_event_param_mod, key) \
   FIELD(clap_event_param_mod, amount) \
   STRUCT(clap_event_param_gesture) \
   FIELD(clap_event_param_gesture, header) \
   FIELD(clap_event_param_gesture, param_id) \
   STRUCT(clap_event_transport) \
   FIELD(clap_event_transport, header) \
   FIELD(clap_event_transport, flags) \
   FIELD(clap_event_transport, song_pos_beats) \
   FIELD(clap_event_transport, song_pos_seconds) \
   FIELD(clap_event_transport, tempo) \
   FIELD(clap_event_transport, tempo_inc) \
   FIELD(clap_event_transport, loop_start_beats) \
   FIELD(clap_event_transport, loop_end_beats) \
   FIELD(clap_event_transport, loop_start_seconds) \
   FIELD(clap_event_transport, loop_end_seconds) \
   FIELD(clap_event_transport, bar_start) \
   FIELD(clap_event_transport, bar_number) \
   FIELD(clap_event_transport, tsig_num) \
   FIELD(clap_event_transport, tsig_denom) \
   STRUCT(clap_event_midi) \
   FIELD(clap_event_midi, header) \
   FIELD(clap_event_midi, port_index) \
   FIELD(clap_event_midi, data) \
   STRUCT(clap_event_midi_sysex) \
   FIELD(clap_event_midi_sysex, header) \
   FIELD(clap_event_midi_sysex, port_index) \
   FIELD(clap_event_midi_sysex, buffer) \
   FIELD(clap_event_midi_sysex, size) \
   STRUCT(clap_event_midi2) \
   FIELD(clap_event_midi2, header) \
   FIELD(clap_event_midi2, port_index) \
   FIELD(clap_event_midi2, data) \
   STRUCT(clap_input_events) \
   FIELD(clap_input_events, ctx) \
   FIELD(clap_input_events, size) \
   FIELD(clap_input_events, get) \
   STRUCT(clap_output_events) \
   FIELD(clap_output_events, ctx) \
   FIELD(clap_output_events, try_push) \
   STRUCT(clap_audio_buffer) \
   FIELD(clap_audio_buffer, data32) \
   FIELD(clap_audio_buffer, data64) \
   FIELD(clap_audio_buffer, channel_count) \
   FIELD(clap_audio_buffer, latency) \
   FIELD(clap_audio_buffer, constant_mask) \
   STRUCT(clap_process) \
   FIELD(clap_process, steady_time) \
   FIELD(clap_process, frames_count) \
   FIELD(clap_process, transport) \
   FIELD(clap_process, audio_inputs) \
   FIELD(clap_process, audio_outputs) \
   FIELD(clap_process, audio_inputs_count) \
   FIELD(clap_process, audio_outputs_count) \
   FIELD(clap_process, in_events) \
   FIELD(clap_process, out_events) \
   STRUCT(clap_host) \
   FIELD(clap_host, clap_version) \
   FIELD(clap_host, host_data) \
   FIELD(clap_host, name) \
   FIELD(clap_host, vendor) \
   FIELD(clap_host, url) \
   FIELD(clap_host, version) \
   FIELD(clap_host, get_extension) \
   FIELD(clap_host, request_restart) \
   FIELD(clap_host, request_process) \
   FIELD(clap_host, request_callback) \
   STRUCT(clap_plugin_descriptor) \
   FIELD(clap_plugin_descriptor, clap_version) \
   FIELD(clap_plugin_descriptor, id) \
   FIELD(clap_plugin_descriptor, name) \
   FIELD(clap_plugin_descriptor, vendor) \
   FIELD(clap_plugin_descriptor, url) \
   FIELD(clap_plugin_descriptor, manual_url) \
   FIELD(clap_plugin_descriptor, support_url) \
   FIELD(clap_plugin_descriptor, version) \
   FIELD(clap_plugin_descriptor, description) \
   FIELD(clap_plugin_descriptor, features) \
   STRUCT(clap_plugin) \
   FIELD(clap_plugin, desc) \
   FIELD(clap_plugin, plugin_data) \
   FIELD(clap_plugin, init) \
   FIELD(clap_plugin, destroy) \
   FIELD(clap_plugin, activate) \
   FIELD(clap_plugin, deactivate) \
   FIELD(clap_plugin, start_processing) \
   FIELD(clap_plugin, stop_processing) \
   FIELD(clap_plugin, reset) \
   FIELD(clap_plugin, process) \
   FIELD(clap_plugin, get_extension) \
   FIELD(clap_plugin, on_main_thread) \
   STRUCT(clap_plugin_factory) \
   FIELD(clap_plugin_factory, get_plugin_count) \
   FIELD(clap_plugin_factory, get_plugin_descriptor) \
   FIELD(clap_plugin_factory, create_plugin) \
   STRUCT(clap_plugin_entry) \
   FIELD(clap_plugin_entry, clap_version) \
   FIELD(clap_plugin_entry, init) \
   FIELD(clap_plugin_entry, deinit) \
   FIELD(clap_plugin_entry, get_factory) \
   STRUCT(clap_param_info) \
   FIELD(clap_param_info, id) \
   FIELD(clap_param_info, flags) \
   FIELD(clap_param_info, cookie) \
   FIELD(clap_param_info, name) \
   FIELD(clap_param_info, module) \
   FIELD(clap_param_info, min_value) \
   FIELD(clap_param_info, max_value) \
   FIELD(clap_param_info, default_value) \
   STRUCT(clap_plugin_params) \
   FIELD(clap_plugin_params, count) \
   FIELD(clap_plugin_params, get_info) \
   FIELD(clap_plugin_params, get_value) \
   FIELD(clap_plugin_params, value_to_text) \
   FIELD(clap_plugin_params, text_to_value) \
   FIELD(clap_plugin_params, flush) \
   STRUCT(clap_host_params) \
   FIELD(clap_host_params, rescan) \
   FIELD(clap_host_params, clear) \
   FIELD(clap_host_params, request_flush) \
   STRUCT(clap_plugin_state) \
   FIELD(clap_plugin_state, save) \
   FIELD(clap_plugin_state, load) \
   STRUCT(clap_host_state) \
   FIELD(clap_host_state, mark_dirty) \
   STRUCT(clap_audio_port_info) \
   FIELD(clap_audio_port_info, id) \
   FIELD(clap_audio_port_info, name) \
   FIELD(clap_audio_port_info, flags) \
   FIELD(clap_audio_port_info, channel_count) \
   FIELD(clap_audio_port_info, port_type) \
   FIELD(clap_audio_port_info, in_place_pair) \
   STRUCT(clap_plugin_audio_ports) \
   FIELD(clap_plugin_audio_ports, count) \
   FIELD(clap_plugin_audio_ports, get) \
   STRUCT(clap_audio_ports_config) \
   FIELD(clap_audio_ports_config, id) \
   FIELD(clap_audio_ports_config, name) \
   FIELD(clap_audio_ports_config, input_port_count) \
   FIELD(clap_audio_ports_config, output_port_count) \
   FIELD(clap_audio_ports_config, has_main_input) \
   FIELD(clap_audio_ports_config, main_input_channel_count) \
   FIELD(clap_audio_ports_config, main_input_port_type) \
   FIELD(clap_audio_ports_config, has_main_output) \
   FIELD(clap_audio_ports_config, main_output_channel_count) \
   FIELD(clap_audio_ports_config, main_output_port_type) \
   STRUCT(clap_plugin_audio_ports_config) \
   FIELD(clap_plugin_audio_ports_config, count) \
   FIELD(clap_plugin_audio_ports_config, get) \
   FIELD(clap_plugin_audio_ports_config, select) \
   STRUCT(clap_plugin_audio_ports_config_info) \
   FIELD(clap_plugin_audio_ports_config_info, current_config) \
   FIELD(clap_plugin_audio_ports_config_info, get) \
   STRUCT(clap_note_port_info) \
   FIELD(clap_note_port_info, id) \
   FIELD(clap_note_port_info, supported_dialects) \
   FIELD(clap_note_port_info, preferred_dialect) \
   FIELD(clap_note_port_info, name) \
   STRUCT(clap_plugin_note_ports) \
   FIELD(clap_plugin_note_ports, count) \
   FIELD(clap_plugin_note_ports, get) \
   STRUCT(clap_window) \
   FIELD(clap_window, api) \
   FIELD(clap_window, cocoa) \
   FIELD(clap_window, x11) \
   FIELD(clap_window, win32) \
   FIELD(clap_window, ptr) \
   STRUCT(clap_gui_resize_hints) \
   FIELD(clap_gui_resize_hints, can_resize_horizontally) \
   FIELD(clap_gui_resize_hints, can_resize_vertically) \
   FIELD(clap_gui_resize_hints, preserve_aspect_ratio) \
   FIELD(clap_gui_resize_hints, aspect_ratio_width) \
   FIELD(clap_gui_resize_hints, aspect_ratio_height) \
   STRUCT(clap_plugin_gui) \
   FIELD(clap_plugin_gui, is_api_supported) \
   FIELD(clap_plugin_gui, get_preferred_api) \
   FIELD(clap_plugin_gui, create) \
   FIELD(clap_plugin_gui, destroy) \
   FIELD(clap_plugin_gui, set_scale) \
   FIELD(clap_plugin_gui, get_size) \
   FIELD(clap_plugin_gui, can_resize) \
   FIELD(clap_plugin_gui, get_resize_hints) \
   FIELD(clap_plugin_gui, adjust_size) \
   FIELD(clap_plugin_gui, set_size) \
   FIELD(clap_plugin_gui, set_parent) \
   FIELD(clap_plugin_gui, set_transient) \
   FIELD(clap_plugin_gui, suggest_title) \
   FIELD(clap_plugin_gui, show) \
   FIELD(clap_plugin_gui, hide) \
   STRUCT(clap_host_gui) \
   FIELD(clap_host_gui, resize_hints_changed) \
   FIELD(clap_host_gui, request_resize) \
   FIELD(clap_host_gui, request_show) \
   FIELD(clap_host_gui, request_hide) \
   FIELD(clap_host_gui, closed) \
   STRUCT(clap_plugin_timer_support) \
   FIELD(clap_plugin_timer_support, on_timer) \
   STRUCT(clap_host_timer_support) \
   FIELD(clap_host_timer_support, register_timer) \
   FIELD(clap_host_timer_support, unregister_timer) \
   STRUCT(clap_plugin_posix_fd_support) \
   FIELD(clap_plugin_posix_fd_support, on_fd) \
   STRUCT(clap_host_posix_fd_support) \
   FIELD(clap_host_posix_fd_support, register_fd) \
   FIELD(clap_host_posix_fd_support, modify_fd) \
   FIELD(clap_host_posix_fd_support, unregister_fd) \
   STRUCT(clap_plugin_latency) \
   FIELD(clap_plugin_latency, get) \
   STRUCT(clap_host_latency) \
   FIELD(clap_host_latency, changed) \
   STRUCT(clap_plugin_tail) \
   FIELD(clap_plugin_tail, get) \
   STRUCT(clap_host_tail) \
   FIELD(clap_host_tail, changed) \
   STRUCT(clap_plugin_render) \
   FIELD(clap_plugin_render, has_hard_realtime_requirement) \
   FIELD(clap_plugin_render, set) \
   STRUCT(clap_remote_controls_page) \
   FIELD(clap_remote_controls_page, section_name) \
   FIELD(clap_remote_controls_page, page_id) \
   FIELD(clap_remote_controls_page, page_name) \
   FIELD(clap_remote_controls_page, param_ids) \
   FIELD(clap_remote_controls_page, is_for_preset) \
   STRUCT(clap_plugin_remote_controls) \
   FIELD(clap_plugin_remote_controls, count) \
   FIELD(clap_plugin_remote_controls, get) \
   STRUCT(clap_host_remote_controls) \
   FIELD(clap_host_remote_controls, changed) \
   FIELD(clap_host_remote_controls, suggest_page) \
   STRUCT(clap_track_info) \
   FIELD(clap_track_info, flags) \
   FIELD(clap_track_info, name) \
   FIELD(clap_track_info, color) \
   FIELD(clap_track_info, audio_channel_count) \
   FIELD(clap_track_info, audio_port_type) \
   STRUCT(clap_plugin_track_info) \
   FIELD(clap_plugin_track_info, changed) \
   STRUCT(clap_host_track_info) \
   FIELD(clap_host_track_info, get) \
   STRUCT(clap_voice_info) \
   FIELD(clap_voice_info, voice_count) \
   FIELD(clap_voice_info, voice_capacity) \
   FIELD(clap_voice_info, flags) \
   STRUCT(clap_plugin_voice_info) \
   FIELD(clap_plugin_voice_info, get) \
   STRUCT(clap_host_voice_info) \
   FIELD(clap_host_voice_info, changed) \
   STRUCT(clap_host_thread_check) \
   FIELD(clap_host_thread_check, is_main_thread) \
   FIELD(clap_host_thread_check, is_audio_thread) \
   STRUCT(clap_host_log) \
   FIELD(clap_host_log, log)
