# machine_tool: creates and edits machines (see machine_tool.cpp).
add_executable(machine_tool ${CMAKE_CURRENT_LIST_DIR}/machine_tool.cpp)
target_link_libraries(machine_tool PRIVATE platform)
win16_warnings(machine_tool)

add_test(NAME machine_tool_create_and_resolve
         COMMAND sh -c "d=$(mktemp -d) && \"$1\" create \"$d/m\" --real --screen 800x600 >/dev/null && grep -q '^Mode=real' \"$d/m/MACHINE.INI\" && test -d \"$d/m/C/WINDOWS/SYSTEM\" && test \"$(\"$1\" resolve \"$d/m\" 'c:\\windows\\win.ini')\" = \"$d/m/C/WINDOWS/WIN.INI\" && rm -rf \"$d\""
                 machine_tool_test $<TARGET_FILE:machine_tool>)

# A fresh machine reaches no host folder but its own; map gives it one as a
# drive (here read-only), unmap takes it away again.
add_test(NAME machine_tool_map_and_unmap
         COMMAND sh -c "d=$(mktemp -d) && mkdir \"$d/share\" && : > \"$d/share/a.txt\" && \"$1\" create \"$d/m\" >/dev/null && ! \"$1\" resolve \"$d/m\" 'z:\\etc\\passwd' 2>/dev/null && \"$1\" map \"$d/m\" d \"$d/share\" --read-only && grep -q '^ReadOnly=1' \"$d/m/MACHINE.INI\" && test \"$(\"$1\" resolve \"$d/m\" 'D:\\A.TXT')\" = \"$d/share/a.txt\" && \"$1\" unmap \"$d/m\" D && ! \"$1\" resolve \"$d/m\" 'D:\\A.TXT' 2>/dev/null && ! \"$1\" map \"$d/m\" 1 \"$d/share\" 2>/dev/null && rm -rf \"$d\""
                 machine_tool_test $<TARGET_FILE:machine_tool>)
