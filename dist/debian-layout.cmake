# Run by cpack once the files are staged: Debian keeps the programs of a game in /usr/games, so a
# package made from a build that installs them in bin/ gets them there too (scripts/package.sh
# configures games/ directly). From there the programs find ../share/checkers as from bin/.
set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(IS_DIRECTORY ${staged}/bin)
  file(MAKE_DIRECTORY ${staged}/games)
  file(GLOB programs ${staged}/bin/*)
  foreach(p IN LISTS programs)
    get_filename_component(name ${p} NAME)
    file(RENAME ${p} ${staged}/games/${name})
  endforeach()
  file(REMOVE_RECURSE ${staged}/bin)
endif()
