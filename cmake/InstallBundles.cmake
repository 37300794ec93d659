# Run by `cmake --install`: copies Tolvanel.clap and Tolvanel.vst3 from the
# build's bundle folder (TOLVANEL_BUNDLE_DIR) into the plug-in folders of the
# install prefix. Hosts look for one user's plug-ins in ~/.clap and ~/.vst3 and
# for everyone's in lib/clap and lib/vst3 under a system prefix such as /usr,
# so the home folder as the prefix (the default) takes the first pair and every
# other prefix the second. The prefix is read here, when installing, so
# `cmake --install <build> --prefix <dir>` chooses as well as configuring does.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
get_filename_component(home "$ENV{HOME}" ABSOLUTE)
if(prefix STREQUAL home)
  set(clap_dir "${prefix}/.clap")
  set(vst3_dir "${prefix}/.vst3")
else()
  set(clap_dir "${prefix}/lib/clap")
  set(vst3_dir "${prefix}/lib/vst3")
endif()
file(INSTALL "${TOLVANEL_BUNDLE_DIR}/Tolvanel.clap" DESTINATION "${clap_dir}")
file(INSTALL "${TOLVANEL_BUNDLE_DIR}/Tolvanel.vst3" DESTINATION "${vst3_dir}")
