target_sources(app_core PRIVATE app/routing/app_router.cc)
