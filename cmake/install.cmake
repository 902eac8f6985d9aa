# Where everything goes on `cmake --install` and in the Debian package.
include(GNUInstallDirs)

set(GOURDFRAY_APP_ID "org.example.Gourdfray" CACHE STRING
    "The AppStream id (reverse DNS of the project's home)")
set(GOURDFRAY_HOMEPAGE "https://gourdfray.example.org" CACHE STRING
    "The project's web site, where software centres find the screenshot")
set(GOURDFRAY_MAINTAINER "The Gourdfray authors <gourdfray@example.org>" CACHE STRING
    "Name <address> of whoever answers for the Debian package")
set(GOURDFRAY_RELEASE_DATE "2026-12-23")
set(GOURDFRAY_RELEASE_RFC2822 "Wed, 23 Dec 2026 12:00:00 +0000")

# A Debian package puts the program in /usr/games and compresses its manual
# page and changelog, as Debian's policy for games and documentation asks.
option(GOURDFRAY_DEBIAN "Lay the installed files out for a Debian package" OFF)
if(GOURDFRAY_DEBIAN)
  set(GOURDFRAY_PROGRAM_DIR games)
else()
  set(GOURDFRAY_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
endif()
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(GOURDFRAY_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/gourdfray)
# Debian compresses documentation of more than 4 kB.
if(GOURDFRAY_DEBIAN)
  set(GOURDFRAY_README ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/gourdfray/README.md.gz)
else()
  set(GOURDFRAY_README ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/gourdfray/README.md)
endif()
set(GOURDFRAY_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/gourdfray.6)
set(GOURDFRAY_METAINFO ${CMAKE_CURRENT_BINARY_DIR}/${GOURDFRAY_APP_ID}.metainfo.xml)
configure_file(doc/gourdfray.6.in ${GOURDFRAY_MAN_PAGE} @ONLY)
configure_file(data/gourdfray.metainfo.xml.in ${GOURDFRAY_METAINFO} @ONLY)

install(TARGETS gourdfray RUNTIME DESTINATION ${GOURDFRAY_PROGRAM_DIR})
install(FILES data/gourdfray.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${GOURDFRAY_METAINFO} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

if(GOURDFRAY_DEBIAN)
  # The compilers' names in .comment are of no use to a player (CPack strips the rest).
  add_custom_command(TARGET gourdfray POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:gourdfray> VERBATIM)
  find_program(GZIP gzip REQUIRED)
  configure_file(data/debian/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
  # -n: no name or time stamp, so the same sources give the same package.
  add_custom_command(
    OUTPUT gourdfray.6.gz changelog.gz README.md.gz
    COMMAND ${GZIP} -9n -c ${GOURDFRAY_MAN_PAGE} > gourdfray.6.gz
    COMMAND ${GZIP} -9n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog > changelog.gz
    COMMAND ${GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/README.md > README.md.gz
    DEPENDS ${GOURDFRAY_MAN_PAGE} ${CMAKE_CURRENT_BINARY_DIR}/changelog README.md
    VERBATIM)
  add_custom_target(gourdfray_debian_docs ALL
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/gourdfray.6.gz ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
            ${CMAKE_CURRENT_BINARY_DIR}/README.md.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/gourdfray.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  # Debian keeps the licence in the copyright file, in its own format.
  install(FILES data/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          ${CMAKE_CURRENT_BINARY_DIR}/README.md.gz DESTINATION ${GOURDFRAY_DOCDIR})
else()
  install(FILES ${GOURDFRAY_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES README.md LICENSE DESTINATION ${GOURDFRAY_DOCDIR})
endif()

# The icons, drawn at build time by the game's own code: the bean's figure
# through the VGA text mode's picture, in every size the icon theme lists.
# They need the PC's font, which the terminal game does not: a build without
# it leaves the icons out and says so (a Debian package refuses to).
set(GOURDFRAY_ICON_SIZES 16 32 48 64 128 256)
set(GOURDFRAY_ICON_FONT "" CACHE FILEPATH "The PSF font the icons are drawn with (empty: the system's)")
set(iconFont "${GOURDFRAY_ICON_FONT}")
if(NOT iconFont)
  # Where platform/picture/vga_font.cpp looks for it too.
  find_file(GOURDFRAY_SYSTEM_FONT NAMES default8x16.psf.gz default8x16.psfu.gz
            PATHS /usr/share/consolefonts /usr/share/kbd/consolefonts /usr/lib/kbd/consolefonts
            NO_DEFAULT_PATH)
  set(iconFont "${GOURDFRAY_SYSTEM_FONT}")
endif()
if(NOT iconFont)
  set(noFont "No PC font (default8x16.psf.gz, Debian's console-data package) to draw the icons with")
  if(GOURDFRAY_DEBIAN)
    message(FATAL_ERROR "${noFont}: install console-data or set GOURDFRAY_ICON_FONT")
  endif()
  message(WARNING "${noFont}: the install will have no icons")
else()
  add_executable(gourdfray_icons tools/icons/make_icons.cpp)
  target_link_libraries(gourdfray_icons PRIVATE gourdfray_core)
  set(GOURDFRAY_ICONS "")
  foreach(size IN LISTS GOURDFRAY_ICON_SIZES)
    list(APPEND GOURDFRAY_ICONS ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/apps/gourdfray.png)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/apps/gourdfray.png
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_command(
    OUTPUT ${GOURDFRAY_ICONS}
    COMMAND gourdfray_icons --font ${iconFont} ${CMAKE_CURRENT_BINARY_DIR}/icons ${GOURDFRAY_ICON_SIZES}
    DEPENDS gourdfray_icons ${iconFont}
    COMMENT "Drawing the icons"
    VERBATIM)
  add_custom_target(gourdfray_icon_files ALL DEPENDS ${GOURDFRAY_ICONS})
endif()

# Takes back what the last install put in place (its manifest in this build).
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_CURRENT_BINARY_DIR}/install_manifest.txt
          -DDOCDIR=${GOURDFRAY_DOCDIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM)

# The Debian package: `cpack -G DEB` in a build configured with GOURDFRAY_DEBIAN.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gourdfray)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${GOURDFRAY_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GOURDFRAY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn-based fight of a bean against Harry the Evil Spleen")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Gourdfray is a one-player, turn-based fighting game for an 80 by 25 colour
text screen and a PC speaker. You name a bean, pick its colour, and fight
Harry the Evil Spleen, turn by turn: each turn one random digit decides a
miss, a hit, a hit on yourself, a daisy or two, or the roller's superpower,
a full-screen show of block characters paced by its tones.

It plays in a window that shows the PC's text mode in its own font and
colours, or in any colour UTF-8 terminal, and can play whole games from a
key script with no terminal at all.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS console-data)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES ON)
include(CPack)

if(BUILD_TESTING)
  # They install this build, so they take turns with the install manifest.
  file(GLOB GOURDFRAY_INSTALL_TESTS CONFIGURE_DEPENDS tests/install/*.cpp)
  add_executable(gourdfray_install_tests ${GOURDFRAY_INSTALL_TESTS})
  target_link_libraries(gourdfray_install_tests PRIVATE gourdfray_core GTest::gtest GTest::gtest_main)
  target_compile_definitions(gourdfray_install_tests PRIVATE
    GOURDFRAY_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    GOURDFRAY_BUILD_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    GOURDFRAY_CMAKE="${CMAKE_COMMAND}"
    GOURDFRAY_APP_ID="${GOURDFRAY_APP_ID}")
  add_dependencies(gourdfray_install_tests gourdfray)
  if(TARGET gourdfray_icon_files)
    add_dependencies(gourdfray_install_tests gourdfray_icon_files)
  endif()
  gtest_discover_tests(gourdfray_install_tests DISCOVERY_TIMEOUT 60
    PROPERTIES RESOURCE_LOCK gourdfray_install_manifest)
endif()
