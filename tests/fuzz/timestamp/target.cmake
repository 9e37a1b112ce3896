vw_fuzz_target(timestamp SOURCES tests/fuzz/timestamp/fuzz.cpp src/system/TimestampInfo.cpp)
