# The licences in plain words, each in one file of its own: the game's
# (dist/licence.txt) and that of the typefaces its lettering is drawn from
# (dist/bitstream-vera.txt). The Debian copyright file carries them as its
# License paragraphs, the Windows setup program shows them on its licence
# page; both are made from these.

# The text of `file` as the body of a copyright file's License paragraph:
# each line one space in, an empty line a lone ".".
function(gyrovel_licence_paragraph file out)
  file(READ ${file} text)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  # Twice: a second empty line in a row shares its newline with the first.
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n\n" "\n.\n" text "${text}")
  string(REPLACE "\n" "\n " text " ${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(GYROVEL_LICENCE_FILE ${CMAKE_SOURCE_DIR}/dist/licence.txt)
set(GYROVEL_FONT_LICENCE_FILE ${CMAKE_SOURCE_DIR}/dist/bitstream-vera.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GYROVEL_LICENCE_FILE}
                                                                ${GYROVEL_FONT_LICENCE_FILE})
gyrovel_licence_paragraph(${GYROVEL_LICENCE_FILE} GYROVEL_LICENCE_TEXT)
gyrovel_licence_paragraph(${GYROVEL_FONT_LICENCE_FILE} GYROVEL_FONT_LICENCE_TEXT)
file(READ ${GYROVEL_LICENCE_FILE} GYROVEL_LICENCE_PLAIN)
file(READ ${GYROVEL_FONT_LICENCE_FILE} GYROVEL_FONT_LICENCE_PLAIN)
