vw_fuzz_target(environment_block SOURCES tests/fuzz/environment_block/fuzz.cpp src/system/EnvironmentBlock.cpp)
