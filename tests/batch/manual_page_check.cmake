# Run as `cmake -DPROGRAM=FILE -DPAGE=FILE -P manual_page_check.cmake`: every
# option and command that the batch program's help names, its merge's help
# included, must stand in its manual page where a reader looks it up: the
# options in OPTIONS, the commands in COMMANDS, not merely somewhere (the
# synopsis, an example). Fails naming those that do not.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
execute_process(COMMAND ${PROGRAM} merge --help OUTPUT_VARIABLE merge_help)
if(NOT status EQUAL 0 OR help STREQUAL "" OR merge_help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help gave no help (status ${status})")
endif()

file(READ ${PAGE} page)
# The page writes its hyphens as "\-".
string(REPLACE "\\-" "-" page "${page}")
# The text of section NAME, up to the next section.
function(section name out)
  string(FIND "${page}" "\n.SH ${name}\n" begin)
  if(begin EQUAL -1)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${page}" ${begin} -1 rest)
  string(SUBSTRING "${rest}" 1 -1 rest)
  string(FIND "${rest}" "\n.SH " end)
  string(SUBSTRING "${rest}" 0 ${end} part)
  set(${out} "${part}" PARENT_SCOPE)
endfunction()
section(OPTIONS options_part)
section(COMMANDS commands_part)

# The options that the help lists, not those of other programs in its
# examples.
string(FIND "${help}" "\nExamples:" examples)
string(SUBSTRING "${help}" 0 ${examples} listed)
string(REGEX MATCHALL "(^|[ \n,])--?[A-Za-z][A-Za-z-]*" names "${listed}\n${merge_help}")
list(TRANSFORM names REPLACE "^[ \n,]" "")
list(REMOVE_DUPLICATES names)
list(LENGTH names count)
if(count LESS 20)
  message(FATAL_ERROR "only ${count} options found in the help: ${names}")
endif()
# The commands, as the help lists them after its "Commands:".
string(REGEX MATCH "\nCommands:\n(  [a-z]+ [^\n]*\n)+" commands "${help}")
string(REGEX MATCHALL "\n  [a-z]+ " command_names "${commands}")
list(TRANSFORM command_names STRIP)
if(command_names STREQUAL "")
  message(FATAL_ERROR "no command found in the help")
endif()

set(missing)
foreach(name IN LISTS names)
  string(FIND "${options_part}" "${name}" at)
  if(at EQUAL -1)
    list(APPEND missing ${name})
  endif()
endforeach()
foreach(name IN LISTS command_names)
  string(FIND "${commands_part}" "${name}" at)
  if(at EQUAL -1)
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the manual page ${PAGE} lacks: ${missing}")
endif()
message(STATUS "${count} options and the commands ${command_names} are in ${PAGE}")
