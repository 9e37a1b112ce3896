vw_fuzz_target(task_command_line SOURCES tests/fuzz/task_command_line/fuzz.cpp maker/RegSchdTask/TaskCommand.cpp
               src/Utility/XmlText.cpp LIBS xml2 INCLUDES ${VW_ROOT}/maker/RegSchdTask /usr/include/libxml2)
