vw_fuzz_target(multi_string SOURCES tests/fuzz/multi_string/fuzz.cpp src/Utility/MultiString.cpp)
