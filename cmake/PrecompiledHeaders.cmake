# With TOLVANEL_PCH, the headers most files include are parsed once instead of
# once per file: each library of four or more C++ files precompiles the
# standard headers of precompiled/std.h, and the test programs share one
# precompiled GoogleTest and standard headers (precompiled/test.h), made by
# the program tests_precompiled (tests/CMakeLists.txt). A whole tree then
# compiles in about four fifths of the time. A file compiled with options of
# its own reads no precompiled header, as they must match the file's, and a
# program with C files none of the test programs' C++ ones.
# Included once every target exists.
project_targets(targets)
get_property(test_programs GLOBAL PROPERTY TOLVANEL_TEST_PROGRAMS)
foreach(target IN LISTS targets)
  get_target_property(sources ${target} SOURCES)
  set(cxx_files 0)
  set(c_files 0)
  foreach(source IN LISTS sources)
    get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    if(options)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    if(source MATCHES "\\.c$")
      math(EXPR c_files "${c_files} + 1")
    elseif(source MATCHES "\\.cpp$" AND NOT options)
      math(EXPR cxx_files "${cxx_files} + 1")
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(target IN_LIST test_programs AND c_files EQUAL 0)
    target_precompile_headers(${target} REUSE_FROM tests_precompiled)
  elseif(type MATCHES "LIBRARY$" AND cxx_files GREATER_EQUAL 4)
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_CURRENT_LIST_DIR}/precompiled/std.h>")
  endif()
endforeach()
