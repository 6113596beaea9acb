# Installation and the Debian package.
#
# Components: "client" (vyx-client, its desktop entry, icon, AppStream
# metainfo and the screenshot the metainfo shows) and "tools" (vyx-dvrsim,
# vyx-probe). Each also gets its manual pages, the copyright file and the
# changelog under share/doc/<package>. `cpack -G DEB` builds one package per
# component, vyx-client_<version>_<arch>.deb and
# vyx-client-tools_<version>_<arch>.deb, with stripped programs, and beside
# each a -dbgsym_<version>_<arch>.ddeb with their debug symbols
# (usr/lib/debug/.build-id/); the dependencies come from the libraries the
# programs link (dpkg-shlibdeps), not from a hand-written list.
include(GNUInstallDirs)

set(VYX_APP_ID org.vyx.client)
# Where the published screenshot lives: the metainfo's screenshot must be a
# web address. The default is a placeholder under the reserved ".example"
# domain; set the project's real address when publishing. The same picture is
# installed with the client (share/doc/vyx-client).
set(VYX_MEDIA_BASEURL "https://vyx-client.example/media" CACHE STRING
    "Web folder of the screenshot named in the AppStream metainfo")
set(VYX_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

if(TARGET vyx-client)
  install(TARGETS vyx-client RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
  install(FILES ${VYX_PACKAGING_DIR}/${VYX_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
  install(FILES ${VYX_PACKAGING_DIR}/${VYX_APP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT client)
  configure_file(${VYX_PACKAGING_DIR}/${VYX_APP_ID}.metainfo.xml
                 ${PROJECT_BINARY_DIR}/packaging/${VYX_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${VYX_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT client)
  # The metainfo's screenshot points at this file.
  install(FILES ${PROJECT_SOURCE_DIR}/docs/screenshot-live-16.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vyx-client COMPONENT client)
endif()
foreach(tool vyx-dvrsim vyx-probe)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()

# The Debian changelog doubles as the project's; its newest entry must be
# this version, or the packages would say one version and carry another.
set(VYX_CHANGELOG ${VYX_PACKAGING_DIR}/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VYX_CHANGELOG})
file(STRINGS ${VYX_CHANGELOG} vyx_changelog_top LIMIT_COUNT 1)
if(NOT vyx_changelog_top MATCHES "^vyx-client \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${vyx_changelog_top}', "
                      "not with version ${PROJECT_VERSION} of project()")
endif()
# A version without a Debian revision is a native package: its Debian
# changelog is installed as changelog.gz. gzip -n leaves out the name and
# time, so the packages are the same from one build to the next.
set(VYX_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
execute_process(COMMAND gzip -9 -n -c ${VYX_CHANGELOG} OUTPUT_FILE ${VYX_CHANGELOG_GZ}
                RESULT_VARIABLE vyx_gzip_result)
if(NOT vyx_gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip of packaging/changelog failed: ${vyx_gzip_result}")
endif()
foreach(component client tools)
  set(package vyx-client)
  if(component STREQUAL tools)
    set(package vyx-client-tools)
  endif()
  install(FILES ${VYX_PACKAGING_DIR}/copyright ${VYX_CHANGELOG_GZ}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# Manual pages made from each program's --help by help2man at build time, so
# they never drift from the options. Off in the sanitizer presets, which
# install nothing.
option(VYX_BUILD_MANPAGES "Build the manual pages of the programs with help2man" ON)
if(VYX_BUILD_MANPAGES)
  find_program(VYX_HELP2MAN help2man REQUIRED)
  set(vyx_man_client_name "desktop client for DVRs with up to sixteen camera channels")
  set(vyx_man_client_component client)
  set(vyx_man_dvrsim_name "DVR simulator serving test pictures and recordings on loopback")
  set(vyx_man_dvrsim_component tools)
  set(vyx_man_probe_name "command-line client that checks a DVR's live and recorded pictures")
  set(vyx_man_probe_component tools)
  set(vyx_man_pages)
  foreach(program client dvrsim probe)
    set(target vyx-${program})
    if(NOT TARGET ${target})
      continue()
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
    # The tools have no --version; help2man is told the version instead.
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${VYX_HELP2MAN} --no-info --no-discard-stderr
              --version-string=${PROJECT_VERSION} --name=${vyx_man_${program}_name}
              --output=${page} $<TARGET_FILE:${target}>
      COMMAND gzip -9 -n -f ${page}
      DEPENDS ${target}
      COMMENT "Manual page of ${target}"
      VERBATIM)
    list(APPEND vyx_man_pages ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT ${vyx_man_${program}_component})
  endforeach()
  add_custom_target(vyx-manpages ALL DEPENDS ${vyx_man_pages})
endif()

set(CPACK_PACKAGE_NAME vyx-client)
set(CPACK_PACKAGE_VENDOR "VYX Client developers")
# A maintainer address under the reserved ".example" domain until the
# project has a list of its own: never localhost.
set(CPACK_PACKAGE_CONTACT "VYX Client developers <maintainers@vyx-client.example>")
# Each package takes its synopsis from the first line of its description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY IGNORE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_COMPONENTS_ALL client tools)
set(CPACK_DEBIAN_CLIENT_DESCRIPTION
    "Desktop client for DVRs with up to sixteen camera channels\nLive pictures in 1, 4, 9, 10 or 16 panes, playback of recordings chosen\non a calendar at several speeds, PTZ control, a site book and the DVR's\nweb setup page.")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "VYX Client tools: DVR simulator and command-line client\nvyx-dvrsim serves test pictures as a DVR does; vyx-probe connects\nwithout a window and reports what it received.")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME vyx-client)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME vyx-client-tools)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION video)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs are stripped in the packages; their debug symbols go to
# vyx-client-dbgsym and vyx-client-tools-dbgsym (.ddeb), found by build ID.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/VyxDbgsym.cmake)
# Qt loads its window-system plugins (xcb, wayland) at run time: no linked
# library names them, so the package that holds them is added to what
# dpkg-shlibdeps finds; so is the font the channel labels and the calendar
# are drawn with, which is loaded from its file.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "fonts-liberation2")  # vyx-probe labels its pictures too
set(CPACK_GENERATOR DEB)
include(CPack)
