# Where everything goes on `cmake --install` and in the Debian package.
include(GNUInstallDirs)

# Who the game is, and the release's date (cmake/identity.cmake); where
# the Debian packaging is there, it must say the same.
include(cmake/identity.cmake)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/debian/control)
  file(STRINGS debian/control controlLines REGEX "^(Maintainer|Homepage|X-Appstream-Id): ")
  foreach(line IN LISTS controlLines)
    string(REGEX REPLACE "^([A-Za-z-]+): (.*)$" "\\1;\\2" field "${line}")
    list(GET field 0 name)
    list(GET field 1 value)
    set(control_${name} "${value}")
  endforeach()
  foreach(pair "Maintainer;GOURDFRAY_MAINTAINER" "Homepage;GOURDFRAY_HOMEPAGE" "X-Appstream-Id;GOURDFRAY_APP_ID")
    list(GET pair 0 name)
    list(GET pair 1 variable)
    if(NOT "${control_${name}}" STREQUAL "${${variable}}")
      message(FATAL_ERROR "debian/control's ${name} is \"${control_${name}}\", cmake/identity.cmake's ${variable} \"${${variable}}\": make them say the same")
    endif()
  endforeach()
  file(STRINGS debian/changelog changelogLines)
  list(GET changelogLines 0 topEntry)
  string(REGEX MATCH "^gourdfray \\(([^-)]+)" upstreamVersion "${topEntry}")
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "debian/changelog is at ${CMAKE_MATCH_1}, the project at ${PROJECT_VERSION}: give the release an entry (dch -v ${PROJECT_VERSION}-1)")
  endif()
  # The date of the top entry's signature line.
  set(changelogDate "")
  foreach(line IN LISTS changelogLines)
    if(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
      set(day ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_3})
      set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
      list(FIND months ${CMAKE_MATCH_2} month)
      math(EXPR month "${month} + 1")
      string(LENGTH "${day}" dayDigits)
      if(dayDigits EQUAL 1)
        set(day "0${day}")
      endif()
      if(month LESS 10)
        set(month "0${month}")
      endif()
      set(changelogDate "${year}-${month}-${day}")
      break()
    endif()
  endforeach()
  if(NOT changelogDate STREQUAL GOURDFRAY_RELEASE_DATE)
    message(FATAL_ERROR "debian/changelog's top entry is dated \"${changelogDate}\", cmake/identity.cmake's GOURDFRAY_RELEASE_DATE is ${GOURDFRAY_RELEASE_DATE}: make them say the same")
  endif()
endif()

# A Debian package (debian/rules) puts the program in /usr/games, as
# Debian's policy for games asks, and keeps the licence in its copyright
# file; debhelper compresses the manual page and the documentation.
option(GOURDFRAY_DEBIAN "Lay the installed files out for a Debian package" OFF)
if(GOURDFRAY_DEBIAN)
  set(GOURDFRAY_PROGRAM_DIR games)
else()
  set(GOURDFRAY_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
endif()
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(GOURDFRAY_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/gourdfray)
set(GOURDFRAY_DATADIR ${CMAKE_INSTALL_DATAROOTDIR}/gourdfray)
set(GOURDFRAY_FONT_FILE ${CMAKE_INSTALL_FULL_DATAROOTDIR}/gourdfray/pc-8x16.psf)
set(GOURDFRAY_EXAMPLES ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/gourdfray/examples)
# Debian compresses documentation of more than 4 kB.
if(GOURDFRAY_DEBIAN)
  set(GOURDFRAY_README ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/gourdfray/README.md.gz)
  set(GOURDFRAY_FORMATS ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/gourdfray/doc/formats.md.gz)
else()
  set(GOURDFRAY_README ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/gourdfray/README.md)
  set(GOURDFRAY_FORMATS ${CMAKE_INSTALL_FULL_DATAROOTDIR}/doc/gourdfray/doc/formats.md)
endif()
set(GOURDFRAY_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/gourdfray.6)
set(GOURDFRAY_METAINFO ${CMAKE_CURRENT_BINARY_DIR}/${GOURDFRAY_APP_ID}.metainfo.xml)
configure_file(doc/gourdfray.6.in ${GOURDFRAY_MAN_PAGE} @ONLY)
configure_file(data/gourdfray.metainfo.xml.in ${GOURDFRAY_METAINFO} @ONLY)

# Before anything is put in place: the folders this install is about to
# make (below DESTDIR), added to those earlier installs made, for
# `uninstall` to take back when they are left empty, and no folder that was
# there before.
set(GOURDFRAY_INSTALL_FOLDERS ${CMAKE_CURRENT_BINARY_DIR}/install_folders.txt)
set(installDestinations ${GOURDFRAY_PROGRAM_DIR} ${CMAKE_INSTALL_DATAROOTDIR}/applications
    ${CMAKE_INSTALL_DATAROOTDIR}/metainfo ${CMAKE_INSTALL_MANDIR}/man6 ${GOURDFRAY_DOCDIR}/examples ${GOURDFRAY_DOCDIR}/doc ${GOURDFRAY_DATADIR})
set(GOURDFRAY_ICON_SIZES 16 32 48 64 128 256)
foreach(size IN LISTS GOURDFRAY_ICON_SIZES)
  list(APPEND installDestinations ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(CODE "
  set(made \"\")
  if(EXISTS \"${GOURDFRAY_INSTALL_FOLDERS}\")
    file(STRINGS \"${GOURDFRAY_INSTALL_FOLDERS}\" made)
  endif()
  foreach(destination ${installDestinations})
    set(folder \"\${CMAKE_INSTALL_PREFIX}/\${destination}\")
    while(NOT folder STREQUAL \"/\" AND NOT folder STREQUAL \"\" AND NOT IS_DIRECTORY \"\$ENV{DESTDIR}\${folder}\")
      list(APPEND made \"\$ENV{DESTDIR}\${folder}\")
      get_filename_component(folder \"\${folder}\" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES made)
  list(JOIN made \"\\n\" made)
  file(WRITE \"${GOURDFRAY_INSTALL_FOLDERS}\" \"\${made}\\n\")
")

install(TARGETS gourdfray RUNTIME DESTINATION ${GOURDFRAY_PROGRAM_DIR})
# Named after the AppStream id, which software centres match it by.
install(FILES data/gourdfray.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications
        RENAME ${GOURDFRAY_APP_ID}.desktop)
install(FILES ${GOURDFRAY_METAINFO} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${GOURDFRAY_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(DIRECTORY examples/ DESTINATION ${GOURDFRAY_DOCDIR}/examples)
# Where the README's links lead.
install(FILES doc/guide.md doc/formats.md DESTINATION ${GOURDFRAY_DOCDIR}/doc)
if(GOURDFRAY_DEBIAN)
  install(FILES README.md DESTINATION ${GOURDFRAY_DOCDIR})
else()
  install(FILES README.md LICENSE DESTINATION ${GOURDFRAY_DOCDIR})
endif()

# The PC's font: the icons are drawn with it at build time, and the install
# carries a copy for the window (share/gourdfray/pc-8x16.psf), so that the
# game needs no font package at run time. The terminal game needs none: a
# build without it leaves the icons and the font out and says so (a Debian
# package refuses to).
set(GOURDFRAY_ICON_FONT "" CACHE FILEPATH "The PSF font the icons are drawn with and the install carries (empty: the system's)")
set(iconFont "${GOURDFRAY_ICON_FONT}")
if(NOT iconFont)
  # Where platform/picture/vga_font.cpp looks for it too.
  find_file(GOURDFRAY_SYSTEM_FONT NAMES default8x16.psf.gz default8x16.psfu.gz
            PATHS /usr/share/consolefonts /usr/share/kbd/consolefonts /usr/lib/kbd/consolefonts
            NO_DEFAULT_PATH)
  set(iconFont "${GOURDFRAY_SYSTEM_FONT}")
endif()
set_property(SOURCE src/platform/picture/vga_font.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS GOURDFRAY_FONT_FILE="${GOURDFRAY_FONT_FILE}")
if(NOT iconFont)
  set(noFont "No PC font (default8x16.psf.gz, Debian's console-data package) to draw the icons with")
  if(GOURDFRAY_DEBIAN)
    message(FATAL_ERROR "${noFont}: install console-data or set GOURDFRAY_ICON_FONT")
  endif()
  message(WARNING "${noFont}: the install will have no icons and no font of its own")
else()
  find_program(GZIP gzip REQUIRED)
  # Unpacked (gzip -f passes a plain file through), so that no gzip header
  # or time stamp comes into the install.
  add_custom_command(
    OUTPUT pc-8x16.psf
    COMMAND ${GZIP} -dcf ${iconFont} > pc-8x16.psf
    DEPENDS ${iconFont}
    VERBATIM)
  add_custom_target(gourdfray_font_file ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/pc-8x16.psf)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pc-8x16.psf DESTINATION ${GOURDFRAY_DATADIR})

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

# Takes back what the last install put in place (its manifest in this build),
# and the folders the installs made once they are empty.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_CURRENT_BINARY_DIR}/install_manifest.txt
          -DFOLDERS=${GOURDFRAY_INSTALL_FOLDERS} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM)

if(BUILD_TESTING)
  # They install this build, so they take turns with the install manifest.
  file(GLOB GOURDFRAY_INSTALL_TESTS CONFIGURE_DEPENDS tests/install/*.cpp)
  add_executable(gourdfray_install_tests ${GOURDFRAY_INSTALL_TESTS})
  target_link_libraries(gourdfray_install_tests PRIVATE gourdfray_core GTest::gtest GTest::gtest_main)
  target_compile_definitions(gourdfray_install_tests PRIVATE
    GOURDFRAY_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    GOURDFRAY_BUILD_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    GOURDFRAY_CMAKE="${CMAKE_COMMAND}"
    GOURDFRAY_APP_ID="${GOURDFRAY_APP_ID}"
    GOURDFRAY_INSTALL_PROGRAM="${GOURDFRAY_PROGRAM_DIR}/gourdfray"
    GOURDFRAY_INSTALL_LICENSE=$<IF:$<BOOL:${GOURDFRAY_DEBIAN}>,false,true>)
  add_dependencies(gourdfray_install_tests gourdfray)
  if(TARGET gourdfray_icon_files)
    add_dependencies(gourdfray_install_tests gourdfray_icon_files gourdfray_font_file)
    target_compile_definitions(gourdfray_install_tests PRIVATE
      GOURDFRAY_ICON_TOOL="$<TARGET_FILE:gourdfray_icons>" GOURDFRAY_SOURCE_FONT="${iconFont}")
  endif()
  gtest_discover_tests(gourdfray_install_tests DISCOVERY_TIMEOUT 60
    PROPERTIES RESOURCE_LOCK gourdfray_install_manifest)
  # The source package as dpkg-source makes it, checked by lintian (the full
  # build is make deb's: too slow for the tests); not from the upstream
  # tarball, which has no packaging.
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/debian/control)
    add_test(NAME DebianSource.LintianFindsNoErrorOrWarning
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/build-deb.sh --source-only ${CMAKE_CURRENT_BINARY_DIR}/debian-source)
    # Skipped (77) where dpkg-dev or lintian is missing, outside CI.
    add_test(NAME DebianSource.SameBytesFromClonesUnderAnyUmask
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/install/source_package_same_bytes.sh ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(DebianSource.LintianFindsNoErrorOrWarning DebianSource.SameBytesFromClonesUnderAnyUmask
                         PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endif()
