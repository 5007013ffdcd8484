# Run as `cmake -DPROGRAM=FILE [-DCOMMAND=NAME] -DPAGE=FILE -P
# manual_page_check.cmake`: every option that the help of the batch program
# (or of its command NAME) lists must stand in the manual page's OPTIONS, and
# every command that the program's help lists in its COMMANDS: where a
# reader looks them up, not merely somewhere (the synopsis, an example).
# Fails naming those that are missing.
execute_process(COMMAND ${PROGRAM} ${COMMAND} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} ${COMMAND} --help gave no help (status ${status})")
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

# The options of the help's own list, not those of other programs in its
# examples.
string(FIND "${help}" "\nExamples:" examples)
string(SUBSTRING "${help}" 0 ${examples} listed)
string(FIND "${listed}" "\nOptions:\n" options_begin)
string(SUBSTRING "${listed}" ${options_begin} -1 listed)
string(REGEX MATCHALL "\n  (-[A-Za-z], |    )?--?[A-Za-z][A-Za-z-]*" names "${listed}")
list(TRANSFORM names REPLACE "^\n  (-[A-Za-z], |    )?" "")
list(LENGTH names count)
if(count LESS 3)  # help and version, and what the command itself takes
  message(FATAL_ERROR "only ${count} options found in the help: ${names}")
endif()
# The commands, as the help lists them after its "Commands:".
string(REGEX MATCH "\nCommands:\n(  [^\n]*\n)+" commands "${help}")
string(REGEX MATCHALL "\n  [a-z]+ " command_names "${commands}")
list(TRANSFORM command_names STRIP)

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
message(STATUS "${count} options (${names}) and the commands (${command_names}) are in ${PAGE}")
