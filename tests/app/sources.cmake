target_sources(core_tests PRIVATE app/routing/app_router_test.cc)
