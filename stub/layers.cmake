# The stub's layers: each folder and the folders whose headers its files may include. Everything
# but win/ and testing/ builds natively and makes no operating-system call.
set(LAYERS
    "package:package"
    "signing:signing,package"
    "command_line:command_line,package"
    "path_macros:path_macros,command_line,package"
    "update:update,path_macros,command_line,package"
    "message_box:message_box"
    "channel:channel,signing,path_macros,command_line,package"
    "agent:agent,channel,signing,update,message_box,path_macros,command_line,package"
    "win:win,channel,signing,agent,update,message_box,path_macros,command_line,package"
    "testing:testing,channel,signing,win,agent,update,message_box,path_macros,command_line,package")
# Tests of the Win32 layer use the test programs' helpers.
set(TESTS_MAY_USE testing)
