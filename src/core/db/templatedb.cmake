# The template TOC cache database, made at build time by Firebird's isql in
# embedded mode from dbectd.sql, lands in the program folder's
# "system/DataBase/DBECTD.FDB".
find_program(CORVANE_FB_ISQL NAMES isql-fb)
if(NOT CORVANE_FB_ISQL)
  # Plain "isql" only from Firebird's own folders (unixODBC has one too).
  find_program(CORVANE_FB_ISQL NAMES isql NO_DEFAULT_PATH
    PATHS /usr/lib/firebird/3.0/bin /usr/lib/x86_64-linux-gnu/firebird/3.0/bin /opt/firebird/bin)
endif()
if(NOT CORVANE_FB_ISQL)
  message(FATAL_ERROR "Firebird isql not found (firebird3.0-utils)")
endif()

set(CORVANE_TEMPLATE_DB ${CMAKE_BINARY_DIR}/bin/system/DataBase/DBECTD.FDB)
add_custom_command(OUTPUT ${CORVANE_TEMPLATE_DB}
  COMMAND ${CMAKE_COMMAND}
    -DISQL=${CORVANE_FB_ISQL}
    -DDDL=${CMAKE_CURRENT_LIST_DIR}/dbectd.sql
    -DOUTPUT=${CORVANE_TEMPLATE_DB}
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/templatedb
    -P ${CMAKE_CURRENT_LIST_DIR}/maketemplatedb.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/dbectd.sql ${CMAKE_CURRENT_LIST_DIR}/maketemplatedb.cmake
  COMMENT "Creating the template database DBECTD.FDB"
  VERBATIM)
add_custom_target(core_db_template ALL DEPENDS ${CORVANE_TEMPLATE_DB})
# After the program data has been copied beside the programs.
add_dependencies(core_db_template programdata)
if(TARGET core_db)
  add_dependencies(core_db core_db_template)
endif()
