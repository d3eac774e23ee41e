# Strips an installed file and keeps its debug information apart, under
# lib/debug of the prefix, linked back by a debug link.
# Called with FILE (the installed file) and DEBUG_DIR.
file(MAKE_DIRECTORY "${DEBUG_DIR}")
get_filename_component(name "${FILE}" NAME)
execute_process(COMMAND objcopy --only-keep-debug "${FILE}" "${DEBUG_DIR}/${name}.debug" RESULT_VARIABLE kept)
if(NOT kept EQUAL 0)
  message(FATAL_ERROR "objcopy could not keep the debug information of ${FILE}")
endif()
execute_process(COMMAND strip --strip-debug --strip-unneeded "${FILE}" RESULT_VARIABLE stripped)
execute_process(COMMAND objcopy "--add-gnu-debuglink=${DEBUG_DIR}/${name}.debug" "${FILE}" RESULT_VARIABLE linked)
if(NOT stripped EQUAL 0 OR NOT linked EQUAL 0)
  message(FATAL_ERROR "${FILE} could not be stripped and linked to its debug information")
endif()
