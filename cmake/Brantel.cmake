# Shared settings for the project's own targets.

function(brantel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${BRANTEL_WERROR}>:-Werror>)
endfunction()

# brantel_library(<name> SOURCES ... [QT])
# A static library of one source folder; QT switches on moc for it.
function(brantel_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  brantel_warnings(${name})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
endfunction()
