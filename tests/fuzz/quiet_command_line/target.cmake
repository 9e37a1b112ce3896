vw_fuzz_target(quiet_command_line SOURCES tests/fuzz/quiet_command_line/fuzz.cpp src/app/QuietCommandLine.cpp)
