# Installation and the Debian package.
#
# Components: "client" (vyx-client, its desktop entry, icon, AppStream
# metainfo and the screenshot the metainfo shows) and "tools" (vyx-dvrsim,
# vyx-probe). `cpack -G DEB` builds one package per component:
# vyx-client_<version>_<arch>.deb and vyx-client-tools_<version>_<arch>.deb;
# their dependencies come from the libraries the programs link
# (dpkg-shlibdeps), not from a hand-written list.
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

set(CPACK_PACKAGE_NAME vyx-client)
set(CPACK_PACKAGE_VENDOR "VYX Client developers")
set(CPACK_PACKAGE_CONTACT "VYX Client developers <vyx-client@localhost>")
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
# Qt loads its window-system plugins (xcb, wayland) at run time: no linked
# library names them, so the package that holds them is added to what
# dpkg-shlibdeps finds; so is the font the channel labels and the calendar
# are drawn with, which is loaded from its file.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "fonts-liberation2")  # vyx-probe labels its pictures too
set(CPACK_GENERATOR DEB)
include(CPack)
