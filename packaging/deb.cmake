# The Debian package: `cpack -G DEB` in the build folder builds
# orlisk-decoder_<version>_<arch>.deb with both programs, the desktop entry,
# the icon and the *.kss MIME type. Its dependencies come from dpkg-shlibdeps.
include(GNUInstallDirs)

set(ORLISK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/orlisk-decoder)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${ORLISK_DOC_DIR} COMPONENT Runtime)
# An example to copy and edit, never read from here.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/limits.example.ini DESTINATION ${ORLISK_DOC_DIR} COMPONENT Runtime)
# The decoder description for SatNOGS, as orlisk-cli --write-ksy writes it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/satnogs/orlisk.ksy DESTINATION ${CMAKE_INSTALL_DATADIR}/orlisk-decoder
        COMPONENT Runtime)
# The Grafana dashboard, as orlisk-cli --write-grafana writes it with the example limits.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/grafana/orlisk-dashboard.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/orlisk-decoder COMPONENT Runtime)
# Debian wants a compressed changelog beside the copyright.
set(ORLISK_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog)
string(TIMESTAMP ORLISK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${ORLISK_CHANGELOG}
     "orlisk-decoder (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${PROJECT_VERSION}.\n\n"
     " -- Orlisk Decoder Maintainers <maintainers@orlisk-decoder.invalid>  ${ORLISK_CHANGELOG_DATE}\n")
find_program(GZIP_EXECUTABLE gzip)
if(GZIP_EXECUTABLE)
  add_custom_command(OUTPUT ${ORLISK_CHANGELOG}.gz
                     COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${ORLISK_CHANGELOG} > ${ORLISK_CHANGELOG}.gz
                     DEPENDS ${ORLISK_CHANGELOG})
  add_custom_target(orlisk_changelog ALL DEPENDS ${ORLISK_CHANGELOG}.gz)
  install(FILES ${ORLISK_CHANGELOG}.gz DESTINATION ${ORLISK_DOC_DIR} COMPONENT Runtime)

  # Manual pages, compressed as Debian wants them.
  set(ORLISK_MAN_PAGES orlisk-cli)
  if(ORLISK_BUILD_GUI)
    list(APPEND ORLISK_MAN_PAGES orlisk-decoder)
  endif()
  set(ORLISK_MAN_OUTPUTS)
  foreach(page ${ORLISK_MAN_PAGES})
    set(out ${PROJECT_BINARY_DIR}/packaging/${page}.1.gz)
    add_custom_command(OUTPUT ${out}
                       COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/man/${page}.1 > ${out}
                       DEPENDS ${PROJECT_SOURCE_DIR}/packaging/man/${page}.1)
    list(APPEND ORLISK_MAN_OUTPUTS ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
  endforeach()
  add_custom_target(orlisk_man_pages ALL DEPENDS ${ORLISK_MAN_OUTPUTS})
endif()

set(CPACK_PACKAGE_NAME orlisk-decoder)
set(CPACK_PACKAGE_VENDOR "Orlisk Telemetry Beacon Decoder developers")
set(CPACK_PACKAGE_CONTACT "Orlisk Decoder Maintainers <maintainers@orlisk-decoder.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "decoder for the telemetry beacon of the Orlisk CubeSat")
# The summary is the synopsis line; this is the text under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Turns recorded downlink traffic of the Orlisk CubeSat (KISS log files and\n"
    "SatNOGS CSV exports) into decoded beacon records: a window to page\n"
    "through, chart and export them (orlisk-decoder) and a batch decoder for\n"
    "scripts (orlisk-cli).")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# 0755 folders whatever the umask of the one who builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
