vw_fuzz_target(log_bytes SOURCES tests/fuzz/log_bytes/fuzz.cpp src/Utility/LogBytes.cpp)
