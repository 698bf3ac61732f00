# cmake -DISQL=<isql> -DDDL=<schema.sql> -DOUTPUT=<file.fdb> -DWORK_DIR=<folder> -P maketemplatedb.cmake
# Creates an empty database with the schema through the embedded engine.
foreach(_v ISQL DDL OUTPUT WORK_DIR)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "maketemplatedb: ${_v} not set")
  endif()
endforeach()

get_filename_component(_outdir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${_outdir} ${WORK_DIR}/lock)
set(_tmp ${WORK_DIR}/DBECTD.FDB)
file(REMOVE ${_tmp})

string(REPLACE "'" "''" _quoted ${_tmp})
file(READ ${DDL} _schema)
file(WRITE ${WORK_DIR}/create.sql
  "SET SQL DIALECT 3;\n"
  "CREATE DATABASE '${_quoted}' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n"
  "${_schema}\n")

# A lock folder of our own: the default one may belong to another user.
set(ENV{FIREBIRD_LOCK} ${WORK_DIR}/lock)
execute_process(
  COMMAND ${ISQL} -q -bail -user SYSDBA -i ${WORK_DIR}/create.sql
  RESULT_VARIABLE _rc
  OUTPUT_VARIABLE _out
  ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0 OR NOT EXISTS ${_tmp} OR NOT "${_err}" STREQUAL "")
  file(REMOVE ${_tmp})
  message(FATAL_ERROR "maketemplatedb: isql failed (${_rc}):\n${_out}${_err}")
endif()

# The engine creates files 0660; every user copies the template.
file(CHMOD ${_tmp} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE ${OUTPUT})
file(RENAME ${_tmp} ${OUTPUT})
