# embed_files(<target> <symbol-prefix> <file>...)
# Links each file's bytes into <target> as read-only data, with the symbols
# <prefix>_<name> (first byte) and <prefix>_<name>_end (one past the last byte),
# so the library carries the data without reading files at run time.
function(embed_files target prefix)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  file(MAKE_DIRECTORY ${out_dir})
  foreach(path IN LISTS ARGN)
    get_filename_component(abs ${path} ABSOLUTE)
    get_filename_component(name ${path} NAME)
    string(MAKE_C_IDENTIFIER ${name} ident)
    set(sym ${prefix}_${ident})
    set(out ${out_dir}/${ident}.cpp)
    file(CONFIGURE OUTPUT ${out} CONTENT
"// Generated: the bytes of ${name}.
__asm__(
    \".section .rodata\\n\"
    \".global ${sym}\\n.hidden ${sym}\\n\"
    \".global ${sym}_end\\n.hidden ${sym}_end\\n\"
    \".balign 16\\n\"
    \"${sym}:\\n\"
    \".incbin \\\"${abs}\\\"\\n\"
    \"${sym}_end:\\n\"
    \".byte 0\\n\"
    \".previous\\n\");
")
    set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS ${abs})
    target_sources(${target} PRIVATE ${out})
  endforeach()
endfunction()
