# The Windows build's libraries and its choices of sources, included by
# CMakeLists.txt when cross-building with cmake/mingw-w64-x86_64.cmake.
if(NOT GOURDFRAY_WINDOWS_LIBS)
  message(FATAL_ERROR "The Windows build needs GOURDFRAY_WINDOWS_LIBS: the folder tools/windows/libs.sh prints (make windows sets it)")
endif()
# Looked for again at every configure: another GOURDFRAY_WINDOWS_LIBS (new
# source versions) must not link the libraries found before.
unset(SDL2_DIR CACHE)
find_package(SDL2 REQUIRED CONFIG PATHS ${GOURDFRAY_WINDOWS_LIBS} NO_DEFAULT_PATH)
add_library(gourdfray_windows_libs INTERFACE)
target_include_directories(gourdfray_windows_libs INTERFACE ${GOURDFRAY_WINDOWS_LIBS}/include)
target_link_libraries(gourdfray_windows_libs INTERFACE
  SDL2::SDL2-static ${GOURDFRAY_WINDOWS_LIBS}/lib/libpng16.a ${GOURDFRAY_WINDOWS_LIBS}/lib/libz.a
  shell32 ole32 winmm)
set(GOURDFRAY_SYSTEM_LIBS gourdfray_windows_libs)
# No path of this checkout in the exe: the same bytes from any folder.
add_compile_options(-ffile-prefix-map=${CMAKE_CURRENT_SOURCE_DIR}=.)

# --video: FFmpeg's DLLs are opened when a video is made (beside the exe or
# on PATH); building it in needs only FFmpeg's headers, which are the same
# for Windows: Debian's (libavformat-dev and the others), copied into the
# build so that no other Linux header is in reach.
set(ffmpegHeaders /usr/include/x86_64-linux-gnu)
if(EXISTS ${ffmpegHeaders}/libavformat/avformat.h AND EXISTS ${ffmpegHeaders}/libavcodec/avcodec.h
   AND EXISTS ${ffmpegHeaders}/libavutil/avconfig.h)
  set(headers ${CMAKE_CURRENT_BINARY_DIR}/ffmpeg-headers)
  file(MAKE_DIRECTORY ${headers})
  file(COPY ${ffmpegHeaders}/libavformat ${ffmpegHeaders}/libavcodec ${ffmpegHeaders}/libavutil DESTINATION ${headers})
  set(GOURDFRAY_WINDOWS_FFMPEG_HEADERS ${headers})
  message(STATUS "--video: built in, with FFmpeg's DLLs opened when a video is made")
else()
  message(STATUS "--video: not built in (no FFmpeg headers: libavformat-dev, libavcodec-dev, libavutil-dev)")
endif()

# What stays out of the Windows build: the X11 watch has a twin, the
# terminal's job-control signals have no counterpart. Until the console has
# a front end of its own (terminal_windows.cpp), the terminal's place is
# held by terminal_absent_windows.cpp, which opens the window.
function(gourdfray_windows_sources var)
  set(sources ${${var}})
  set(terminal ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/terminal)
  if(EXISTS ${terminal}/terminal_windows.cpp)
    # The console's own events stand for the terminal's signals.
    list(REMOVE_ITEM sources ${terminal}/terminal_absent_windows.cpp ${terminal}/ending_signals.cpp)
  else()
    list(REMOVE_ITEM sources ${terminal}/terminal.cpp ${terminal}/ending_signals.cpp ${terminal}/presenter.cpp)
  endif()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

function(gourdfray_windows_video target)
  if(GOURDFRAY_WINDOWS_FFMPEG_HEADERS)
    target_include_directories(${target} PRIVATE ${GOURDFRAY_WINDOWS_FFMPEG_HEADERS})
    target_compile_definitions(${target} PUBLIC GOURDFRAY_HAVE_FFMPEG=1)
  endif()
endfunction()

# The exe: everything static (it needs only the DLLs every Windows has), a
# console program (so that it plays in the console it is started from and
# its output can be redirected), with a manifest that makes UTF-8 its code
# page.
# Its icon, the bean as the window shows it, is drawn by the native build's
# gourdfray_icons (GOURDFRAY_ICON_TOOL) into one .ico; without the tool the
# exe has Windows' plain one.
set(GOURDFRAY_ICON_TOOL "" CACHE FILEPATH
    "The native gourdfray_icons program (tools/icons), which draws the exe's icon; empty: none")
set(GOURDFRAY_ICON_FONT "/usr/share/consolefonts/default8x16.psf.gz" CACHE FILEPATH
    "The PSF font the exe's icon is drawn with")
# Every size Windows shows an exe's icon at, from the taskbar's at 100% to
# Explorer's largest.
set(GOURDFRAY_WINDOWS_ICON_SIZES 16 20 24 32 40 48 64 256)
function(gourdfray_windows_program target)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/system/gourdfray.rc)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  if(GOURDFRAY_ICON_TOOL)
    set(ico ${CMAKE_CURRENT_BINARY_DIR}/icon/gourdfray.ico)
    add_custom_command(
      OUTPUT ${ico}
      COMMAND ${GOURDFRAY_ICON_TOOL} --font ${GOURDFRAY_ICON_FONT} --ico ${ico} ${CMAKE_CURRENT_BINARY_DIR}/icon
              ${GOURDFRAY_WINDOWS_ICON_SIZES}
      DEPENDS ${GOURDFRAY_ICON_TOOL} ${GOURDFRAY_ICON_FONT}
      COMMENT "Drawing the exe's icon"
      VERBATIM)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/icon/gourdfray_icon.rc)
    file(WRITE ${rc} "// The exe's icon, drawn at build time.\n1 ICON \"${ico}\"\n")
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${ico})
    target_sources(${target} PRIVATE ${rc})
  endif()
endfunction()

# The tests under wine: each in a Wine prefix of its own (tools/windows/wine-run).
find_program(GOURDFRAY_WINE wine)
if(GOURDFRAY_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/tools/windows/wine-run
      ${CMAKE_CURRENT_BINARY_DIR}/wine-template)
endif()

# The test files that need no POSIX tools (no shell, no terminal, no X
# server, no program started from a test, no mkdtemp or setenv) make the
# Windows test program.
function(gourdfray_windows_tests)
  unset(GTest_DIR CACHE)
  find_package(GTest REQUIRED CONFIG PATHS ${GOURDFRAY_WINDOWS_LIBS} NO_DEFAULT_PATH)
  file(GLOB candidates CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  set(tests)
  foreach(file ${candidates})
    file(READ ${file} text)
    if(NOT text MATCHES "#include [<\"](unistd\\.h|sys/|support/program\\.h|support/shell\\.h|support/vterm_terminal\\.h|support/x_server\\.h)"
       AND NOT text MATCHES "mkdtemp|setenv\\(")
      list(APPEND tests ${file})
    endif()
  endforeach()
  add_executable(gourdfray_tests ${tests})
  target_include_directories(gourdfray_tests PRIVATE tests)
  target_link_libraries(gourdfray_tests PRIVATE gourdfray_core GTest::gtest GTest::gtest_main)
  target_link_options(gourdfray_tests PRIVATE -static -static-libgcc -static-libstdc++)
  target_compile_definitions(gourdfray_tests PRIVATE
    GOURDFRAY_BINARY="$<TARGET_FILE:gourdfray>"
    GOURDFRAY_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    GOURDFRAY_EXAMPLES="${CMAKE_CURRENT_SOURCE_DIR}/examples")
  include(GoogleTest)
  gtest_discover_tests(gourdfray_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
  gourdfray_windows_script_tests()
endfunction()

# What only the whole Windows build can show, run from the native build's
# point of view (tools/windows/test.sh sets these): the same outputs as the
# native program, the window under wine on Xvfb, the installer.
set(GOURDFRAY_NATIVE_BINARY "" CACHE FILEPATH "The native build's gourdfray, for the comparison tests")
set(GOURDFRAY_WINDOWS_SETUP "" CACHE FILEPATH "The installer made from this build, for its test")
function(gourdfray_windows_script_tests)
  set(run ${CMAKE_CURRENT_SOURCE_DIR}/tools/windows/wine-run)
  set(template ${CMAKE_CURRENT_BINARY_DIR}/wine-template)
  set(scripts ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows)
  if(GOURDFRAY_NATIVE_BINARY)
    add_test(NAME WindowsBuild.SameOutputsAsTheNativeBuild
      COMMAND ${scripts}/same_outputs.sh ${GOURDFRAY_NATIVE_BINARY} $<TARGET_FILE:gourdfray>
              ${CMAKE_CURRENT_SOURCE_DIR} ${run} ${template})
  endif()
  add_test(NAME WindowsBuild.WindowUnderWineOnXvfb
    COMMAND ${scripts}/window.sh $<TARGET_FILE:gourdfray> ${run} ${template})
  if(GOURDFRAY_ICON_TOOL)
    add_test(NAME WindowsBuild.TheExeShowsTheBeanAsItsIcon
      COMMAND ${scripts}/icon.sh $<TARGET_FILE:gourdfray> ${GOURDFRAY_ICON_TOOL} ${GOURDFRAY_ICON_FONT}
              ${GOURDFRAY_WINDOWS_ICON_SIZES})
    set_tests_properties(WindowsBuild.TheExeShowsTheBeanAsItsIcon PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  if(GOURDFRAY_NATIVE_BINARY AND GOURDFRAY_WINDOWS_SETUP)
    add_test(NAME WindowsBuild.InstallerSilentlyInstallsAndUninstalls
      COMMAND ${scripts}/installer.sh ${GOURDFRAY_WINDOWS_SETUP} ${GOURDFRAY_NATIVE_BINARY}
              ${CMAKE_CURRENT_SOURCE_DIR} ${run} ${template})
  endif()
  set_tests_properties(WindowsBuild.WindowUnderWineOnXvfb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  # The console under wine in tmux, with a probe of the console's modes.
  add_executable(gourdfray_console_probe ${scripts}/console_probe.cpp
                 ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/terminal/console_modes_windows.cpp)
  target_include_directories(gourdfray_console_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_options(gourdfray_console_probe PRIVATE -static)
  add_test(NAME WindowsBuild.ConsoleUnderWineInTmux
    COMMAND ${run} ${template} --script ${scripts}/console_wine_test.sh
            $<TARGET_FILE:gourdfray> $<TARGET_FILE:gourdfray_console_probe>)
  set_tests_properties(WindowsBuild.ConsoleUnderWineInTmux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endfunction()
