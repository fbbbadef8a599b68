# Sources of the update check; see app/features/sources.cmake.
target_sources(app_core PRIVATE
  features/app_update/data/datasources/update_local_ds.cc
  features/app_update/data/datasources/update_remote_ds.cc
  features/app_update/data/models/update_info_model.cc
  features/app_update/data/repositories/update_repository_impl.cc
  features/app_update/data/update_server.cc
  features/app_update/domain/usecases/check_for_update.cc
  features/app_update/presentation/providers/app_update_provider.cc)
kv_use_libsoup_headers(app_core features/app_update/data/datasources/update_remote_ds.cc)
target_link_libraries(app_core PRIVATE nlohmann_json::nlohmann_json)
target_sources(app PRIVATE
  features/app_update/presentation/widgets/update_menu_badge.cc
  features/app_update/presentation/widgets/update_menu_card.cc
  features/app_update/presentation/widgets/update_notice_styles.cc
  features/app_update/presentation/widgets/update_settings_section.cc)
