# The Windows build, cross-compiled with MinGW-w64 (mingw-w64.cmake beside
# this file) by scripts/windows.sh. Included by the top CMakeLists.txt.

set(GYROVEL_ALLEGRO_PREFIX "" CACHE PATH
    "Where the static Allegro 4.4 for Windows is installed (include/, lib/liballeg.a)")
set(GYROVEL_NATIVE_BUILD_DIR "" CACHE PATH
    "A Linux build of the game, whose gyrovel.dat, index header and icons this build takes")
if(NOT EXISTS "${GYROVEL_ALLEGRO_PREFIX}/lib/liballeg.a")
  message(FATAL_ERROR "GYROVEL_ALLEGRO_PREFIX must name the library built by scripts/windows.sh")
endif()
if(NOT EXISTS "${GYROVEL_NATIVE_BUILD_DIR}/gyrovel.dat")
  message(FATAL_ERROR "GYROVEL_NATIVE_BUILD_DIR must name a Linux build holding gyrovel.dat")
endif()

add_library(gyrovel_allegro INTERFACE)
target_include_directories(gyrovel_allegro SYSTEM INTERFACE ${GYROVEL_ALLEGRO_PREFIX}/include)
target_compile_definitions(gyrovel_allegro INTERFACE ALLEGRO_STATICLINK)
target_link_libraries(gyrovel_allegro INTERFACE ${GYROVEL_ALLEGRO_PREFIX}/lib/liballeg.a
                      dinput ddraw dsound dxguid winmm gdi32 comdlg32 ole32 user32)
# Nothing beyond Windows' own DLLs: the compiler's runtime goes inside.
# The library casts pointers to long, which is 32 bits there: the program is
# loaded below 2 GB, and gyrovel_below_2gb keeps the rest of its addresses there.
target_link_options(gyrovel_allegro INTERFACE -static -static-libgcc -static-libstdc++
                    -Wl,--image-base=0x10000000 -Wl,--disable-high-entropy-va)
find_program(GYROVEL_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

# The linker has no --disable-large-address-aware for 64-bit programs: the
# flag is cleared once the program is linked, and Windows then gives the
# program no address above 2 GB.
function(gyrovel_below_2gb target)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${GYROVEL_PYTHON3} ${CMAKE_SOURCE_DIR}/dist/windows/no_large_addresses.py
                             $<TARGET_FILE:${target}>
                     VERBATIM)
endfunction()
# The platform's services on Windows, a file for each.
set(GYROVEL_PLATFORM_SOURCES
    src/platform/console_windows.cpp
    src/platform/files_windows.cpp
    src/platform/folder_lock_windows.cpp
    src/platform/http_windows.cpp
    src/platform/places_windows.cpp
    src/platform/process_windows.cpp
    src/platform/text_windows.cpp
    src/platform/window_windows.cpp)
# The command line in UTF-16 is split by shell32's CommandLineToArgvW; a
# server is asked through WinHTTP.
set(GYROVEL_PLATFORM_LIBRARIES shell32 winhttp)

# The Linux build's datafile and its index header, copied in: the art tools
# need Cairo, which has no Windows build here.
set(native_generated ${GYROVEL_NATIVE_BUILD_DIR}/generated)
set(native_icons)
foreach(size ${GYROVEL_ICON_SIZES})
  list(APPEND native_icons ${GYROVEL_NATIVE_BUILD_DIR}/data/assets/gyrovel-${size}.png)
endforeach()
set(windows_icon ${CMAKE_BINARY_DIR}/gyrovel.ico)
# The drawn icons, and 16 and 48 pixels (sizes Explorer asks for often)
# scaled from the smallest two.
find_program(GYROVEL_CONVERT convert PATHS /usr/bin NO_DEFAULT_PATH REQUIRED
             DOC "ImageMagick's convert (Debian package imagemagick)")
list(GET native_icons 0 icon_32)
list(GET native_icons 1 icon_64)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/gyrovel.dat ${GYROVEL_GENERATED_DIR}/gyrovel_dat.h ${windows_icon}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GYROVEL_GENERATED_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${GYROVEL_NATIVE_BUILD_DIR}/gyrovel.dat ${CMAKE_BINARY_DIR}/
  COMMAND ${CMAKE_COMMAND} -E copy ${native_generated}/gyrovel_dat.h ${GYROVEL_GENERATED_DIR}/
  # Only for the tests, which check the X11 icon with the rest of the art.
  COMMAND ${CMAKE_COMMAND} -E copy ${native_generated}/gyrovel_icon.xpm ${GYROVEL_GENERATED_DIR}/
  COMMAND ${GYROVEL_CONVERT} ( ${icon_32} -resize 16x16 ) ${native_icons} ( ${icon_64} -resize 48x48 )
          ${windows_icon}
  DEPENDS ${GYROVEL_NATIVE_BUILD_DIR}/gyrovel.dat ${native_generated}/gyrovel_dat.h
          ${native_generated}/gyrovel_icon.xpm ${native_icons}
  COMMENT "Taking gyrovel.dat and the icons from the Linux build"
  VERBATIM
)
add_custom_target(gyrovel_data ALL DEPENDS ${CMAKE_BINARY_DIR}/gyrovel.dat ${windows_icon})

# gyrovel.exe: a windowed program (no console of its own) with the icon the
# library shows on its window, ALLEGRO_ICON, and the version.
function(gyrovel_windows_program target)
  set(rc ${CMAKE_BINARY_DIR}/gyrovel.rc)
  set(GYROVEL_ICON_PATH ${windows_icon})
  configure_file(${CMAKE_SOURCE_DIR}/dist/windows/gyrovel.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${windows_icon})
  target_sources(${target} PRIVATE ${rc})
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE TRUE)
  # No symbol table in what players download: half the size. No link time
  # in its header either: the same commit gives the same bytes.
  target_link_options(${target} PRIVATE -s -Wl,--no-insert-timestamp)
  add_dependencies(${target} gyrovel_data)
  gyrovel_below_2gb(${target})
endfunction()

# The licence the setup program shows before it installs, in plain words:
# the texts the .deb's copyright file carries.
include(${CMAKE_SOURCE_DIR}/dist/licence.cmake)
configure_file(${CMAKE_SOURCE_DIR}/dist/windows/licence.txt.in ${CMAKE_BINARY_DIR}/licence.txt @ONLY)
