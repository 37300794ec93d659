# Locates the VST 3 SDK interface headers where Debian's juce-modules-source-data
# installs them. They are used in place and never copied into this tree.
find_path(VST3_SDK_ROOT
  NAMES pluginterfaces/vst/ivstaudioprocessor.h
  HINTS ${VST3_SDK_DIR} $ENV{VST3_SDK_DIR}
  PATHS /usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK
  NO_DEFAULT_PATH)
if(NOT VST3_SDK_ROOT)
  message(FATAL_ERROR "VST 3 SDK interface headers not found: run scripts/setup-deps.sh")
endif()
message(STATUS "VST 3 SDK interfaces: ${VST3_SDK_ROOT}")

# The interface library: headers plus the few SDK sources that define the
# base interface ids and the UID helpers.
add_library(vst3_interfaces STATIC
  ${VST3_SDK_ROOT}/pluginterfaces/base/funknown.cpp
  ${VST3_SDK_ROOT}/pluginterfaces/base/coreiids.cpp)
target_include_directories(vst3_interfaces SYSTEM PUBLIC ${VST3_SDK_ROOT})
target_compile_options(vst3_interfaces PRIVATE -w)
target_compile_definitions(vst3_interfaces PUBLIC $<IF:$<CONFIG:Debug>,DEVELOPMENT=1,RELEASE=1>)
