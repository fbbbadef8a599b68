# Widget and theme sources of the application library; see app/CMakeLists.txt.
# The palette and the breakpoints are plain computations: they live in
# app_core, so their tests need no display.
target_sources(app_core PRIVATE
  core/theme/app_breakpoints.cc
  core/theme/palette.cc)
target_sources(app PRIVATE
  core/theme/app_theme.cc
  core/theme/system_brightness.cc
  core/theme/window_width.cc
  core/presentation/app_overlay_host.cc
  core/presentation/dialog_layer.cc
  core/presentation/focus_panes.cc
  core/presentation/gtk_file_dialogs.cc
  core/presentation/input_formatter_binding.cc
  core/presentation/keyboard_focus_scroll.cc
  core/presentation/snack_bar_service.cc
  core/presentation/snack_bar_service_provider.cc
  core/presentation/layouts/adaptive_list_detail_layout.cc
  core/presentation/layouts/centered_column.cc
  core/presentation/layouts/record_detail_view.cc
  core/presentation/widgets/app_expressive_list_tile.cc
  core/presentation/widgets/action_menu.cc
  core/presentation/widgets/app_icon_button.cc
  core/presentation/widgets/choice_button.cc
  core/presentation/widgets/confirm_dialog.cc
  core/presentation/widgets/date_time_pickers.cc
  core/presentation/widgets/filter_card.cc
  core/presentation/widgets/form_scaffold.cc
  core/presentation/widgets/inline_banner.cc
  core/presentation/widgets/page_header.cc
  core/presentation/widgets/selectable_button.cc)
