# The world table's server as the Debian package gyrovel-server: the
# program, its man page, the systemd units and the examples (nginx's site
# file, the units' environment file). Included by dist/CMakeLists.txt when
# the server is built.

configure_file(${CMAKE_CURRENT_LIST_DIR}/gyrovel-server.8.in
               ${CMAKE_CURRENT_BINARY_DIR}/gyrovel-server.8 @ONLY)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/gyrovel-server.8.gz
                   COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_BINARY_DIR}/gyrovel-server.8 >
                           ${CMAKE_CURRENT_BINARY_DIR}/gyrovel-server.8.gz
                   DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/gyrovel-server.8)
add_custom_target(gyrovel_server_man ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/gyrovel-server.8.gz)

# The program finds the game's datafile at ../share/games/gyrovel/ from its
# own folder, as the game does: /usr/sbin reaches the gyrovel package's.
install(TARGETS gyrovel-server RUNTIME DESTINATION sbin COMPONENT server)
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/sbin/gyrovel-server\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT server)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/gyrovel-server.8.gz DESTINATION share/man/man8
        COMPONENT server)
# Debian 12 keeps packages' units in /lib (its /usr merge is below dpkg's
# sight), so the path is absolute, outside the prefix.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/gyrovel-server.service
              ${CMAKE_CURRENT_LIST_DIR}/gyrovel-verifier@.service
        DESTINATION /lib/systemd/system COMPONENT server)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION share/doc/gyrovel-server COMPONENT server)
# The units are systemd's alone: started once their environment file is
# written, never by a sysvinit script.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION share/lintian/overrides
        RENAME gyrovel-server COMPONENT server)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/nginx-gyrovel.conf
              ${CMAKE_CURRENT_LIST_DIR}/gyrovel-server.env
        DESTINATION share/doc/gyrovel-server/examples COMPONENT server)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME gyrovel-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_DESCRIPTION
    "world table for Gyrovel: scores proven by playing their replays again\n\
gyrovel-server keeps a shared table of Gyrovel's scores in PostgreSQL. Players\n\
register a name and submit the replays the game records; verifiers play each\n\
one again with the game's own rules, and only the scores they reach are on\n\
the table. A front end serves a JSON API and the table's pages behind nginx.\n\
Systemd units and an nginx site file come with it.")
# The rules read the game's datafile, which must be the very one its
# replays were recorded with: the game's own package, of this version.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "gyrovel (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "postgresql (>= 15), nginx")
