target_sources(engine_tests PRIVATE
  engine/messenger_test.cc
  engine/plugins_test.cc
  engine/preload_test.cc)
