# Makes DESTINATION a Wine prefix with drive C: of the prefix SOURCE and a fresh copy of its registry.
# cmake -DSOURCE=<prefix> -DDESTINATION=<prefix> -P WineRegistryCopy.cmake
file(REMOVE_RECURSE ${DESTINATION})
file(MAKE_DIRECTORY ${DESTINATION}/dosdevices)
file(COPY ${SOURCE}/system.reg ${SOURCE}/user.reg ${SOURCE}/userdef.reg ${SOURCE}/.update-timestamp
     DESTINATION ${DESTINATION})
file(CREATE_LINK ${SOURCE}/drive_c ${DESTINATION}/drive_c SYMBOLIC)
file(CREATE_LINK ../drive_c ${DESTINATION}/dosdevices/c: SYMBOLIC)
file(CREATE_LINK / ${DESTINATION}/dosdevices/z: SYMBOLIC)
