# Run as `cmake -DPAGE=FILE -P manual_page_sections.cmake` on a manual page
# that help2man made: the parts of the help that it takes for parts of the
# options ("Commands:", "Exit status:") become sections of their own, where
# a reader of manual pages looks for them.
file(READ "${PAGE}" text)
string(REPLACE ".SS \"Exit status:\"" ".SH \"EXIT STATUS\"" text "${text}")
string(REPLACE ".SS \"Commands:\"" ".SH COMMANDS" text "${text}")
file(WRITE "${PAGE}" "${text}")
