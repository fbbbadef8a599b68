/*
 * Builds the page around one record and replaces the record's part when its state changes.
 * scheduleRebuild() and schedulePartsRebuild() share one pending callback, which runs rebuild()
 * when the record is stale and rebuildParts() otherwise. rebuild() empties content_, asks the
 * derived view's state() which case to draw, and leaves a shown record to showCurrentRecord(),
 * which can use the row and button helpers here. editAction() and deleteAction() store their
 * buttons in edit_ and delete_, so that rebuild() can pair the old ones with the new. As state()
 * and showCurrentRecord() are pure virtual here, the first rebuild() must come from a derived
 * class.
 */
#include "core/presentation/layouts/record_detail_view.h"

#include <memory>
#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/confirm_dialog.h"
#include "core/presentation/widgets/page_header.h"
#include "platform/scheduling.h"

namespace klemvora {
namespace {

Gtk::Widget& forwardArrow(int size) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  // The pixel size overrides the icon size given above, so `size` alone decides how large the
  // arrow is.
  image->set_pixel_size(size);
  // Decoration: the row's own name says where it leads.
  markDecorative(*image);
  return *image;
}

}  // namespace

RecordDetailFrame::RecordDetailFrame(ProviderContainer& container, std::string recordId, ListDetailContext list,
                                     RecordDetailTexts texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      recordId_(std::move(recordId)),
      list_(std::move(list)),
      texts_(std::move(texts)),
      column_(CenteredColumn::detailsPadding()) {
  get_style_context()->add_class("kv-page");
  // Reads list_.back, since the parameter `list` has already been moved from. The header is
  // managed: the box owns it and header_ only borrows it.
  header_ = Gtk::make_managed<PageHeader>("", list_.back);
  pack_start(*header_, false, false);
  body_.set_margin_top(8);
  body_.set_margin_bottom(texts_.bottomRoom);
  // Centred state texts take the height of the view; texts at the top leave
  // the parts below them where they are.
  body_.pack_start(content_, texts_.stateTop == 0, true);
  column_.add(body_);
  scroller_.set_policy(Gtk::POLICY_NEVER, texts_.alwaysScrollable ? Gtk::POLICY_ALWAYS : Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  setAccessibleName(scroller_, texts_.name);
  scroller_.add(column_);
  pack_start(scroller_, true, true);
  show_all();
}

// Ends the token a queued rebuild was scheduled with, so that its callback, which holds `this`,
// does not run on a destroyed view.
RecordDetailFrame::~RecordDetailFrame() { life_.reset(); }

AppOverlayHost* RecordDetailFrame::overlay() { return container_.read(rootNavigatorKeyProvider)->overlay; }

// Parts go into body_ after content_, so they survive rebuild(), which empties content_ alone.
void RecordDetailFrame::addPart(Gtk::Widget& part) {
  body_.pack_start(part, false, false);
  part.show_all();
}

void RecordDetailFrame::setTitle(const Glib::ustring& title) {
  header_->titleLabel().set_text(title);
  setAccessibleName(*this, title);
}

void RecordDetailFrame::scheduleRebuild() {
  // Later, once for a burst: a change may come from a button of the content
  // being replaced.
  recordStale_ = true;
  // The flag is set even while a build is pending: a parts-only build queued earlier becomes a
  // full one when it runs.
  schedulePartsRebuild();
}

void RecordDetailFrame::schedulePartsRebuild() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  runSoon(life_.token(), [this] {
    // Cleared before building, so that a change arriving during the build can queue another.
    rebuildPending_ = false;
    if (recordStale_) {
      rebuild();
    } else {
      rebuildParts();
    }
  });
}

// Centring needs the label to expand here and content_ to expand in body_, which the constructor
// arranges for the same stateTop == 0. With stateTop = 40 the label keeps its natural height, with
// 40 px of padding above and below. A null styleClass leaves the text plain.
void RecordDetailFrame::showStateText(const Glib::ustring& text, const char* styleClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  if (styleClass != nullptr) label->get_style_context()->add_class(styleClass);
  if (texts_.stateTop == 0) {
    label->set_valign(Gtk::ALIGN_CENTER);
    label->set_vexpand(true);
    content_.pack_start(*label, true, true, 48);
  } else {
    label->set_valign(Gtk::ALIGN_START);
    content_.pack_start(*label, false, false, texts_.stateTop);
  }
}

void RecordDetailFrame::rebuild() {
  // The actions are built again with the rest (a save in the edit sheet
  // brings the record back changed). The new ones take over from the old:
  // the keyboard focus one of them had, and the sheet or question one of
  // them opened gives the focus back to its successor. The old ones stay
  // alive until then, so the dialog layer can still tell them.
  recordStale_ = false;
  // Before the view is in a window, as in a build run from a constructor, the cast gives null, so
  // the three focus flags stay false.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Widget* focus = window != nullptr ? window->get_focus() : nullptr;
  const bool editFocused = focus != nullptr && focus == edit_;
  const bool deleteFocused = focus != nullptr && focus == delete_;
  const bool contentFocused = focus != nullptr && !editFocused && !deleteFocused && focus->is_ancestor(content_);
  Gtk::Button* const old[] = {edit_, delete_};
  for (Gtk::Button* action : old) {
    // Emptying the content may drop the last other reference to a managed button. This one keeps
    // the object valid for handOpener() and is released in the loop after the switch.
    if (action != nullptr) g_object_ref(action->gobj());
  }
  for (Gtk::Widget* child : content_.get_children()) content_.remove(*child);
  // Reset before the switch, so a state without actions leaves both null and the old pointers are
  // not kept.
  delete_ = nullptr;
  edit_ = nullptr;
  // Runs between the removal and the new build, so the view drops its old pointers before
  // showCurrentRecord() can store new ones.
  recordCleared();
  switch (state()) {
    case RecordState::failed:
      header_->titleLabel().set_text("");
      showStateText(texts_.failedText, "kv-error-text");
      break;
    // Loading leaves the header's title as it stands, while failed and missing overwrite it.
    case RecordState::loading: {
      auto* spinner = Gtk::make_managed<Gtk::Spinner>();
      spinner->set_size_request(32, 32);
      spinner->start();
      content_.pack_start(*spinner, false, false, 48);
      break;
    }
    case RecordState::missing:
      header_->titleLabel().set_text(texts_.notFoundTitled ? texts_.notFoundText : Glib::ustring());
      showStateText(texts_.notFoundText, nullptr);
      break;
    case RecordState::shown:
      showCurrentRecord();
      break;
  }
  content_.show_all();
  Gtk::Button* const built[] = {edit_, delete_};
  AppOverlayHost* host = old[0] != nullptr || old[1] != nullptr ? overlay() : nullptr;
  // Both arrays hold edit at 0 and delete at 1, so each button is handed to its own kind. With no
  // successor the old one is just released.
  for (std::size_t i = 0; i < 2; ++i) {
    if (old[i] == nullptr) continue;
    if (host != nullptr && built[i] != nullptr) host->handOpener(*old[i], *built[i]);
    g_object_unref(old[i]->gobj());
  }
  if (editFocused && edit_ != nullptr) {
    edit_->grab_focus();
  } else if (deleteFocused && delete_ != nullptr) {
    // If delete had the focus and the record is now missing, delete_ is null and the next branch
    // applies: it moves the focus into the content only if the window has none, so a focus already
    // placed elsewhere stays. `window` is not null there, because each flag needs a focused
    // widget.
    delete_->grab_focus();
  } else if (contentFocused || ((editFocused || deleteFocused) && window->get_focus() == nullptr)) {
    content_.child_focus(Gtk::DIR_TAB_FORWARD);
  }
  rebuildParts();
}

Gtk::Box& RecordDetailFrame::rowGroup(const std::vector<RecordRow>& rows, int arrowSize,
                                      std::vector<Gtk::Widget*>* tiles) {
  auto* group = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RecordRow& row = rows[i];
    Gtk::Label* value = nullptr;
    // Only an alarming value gets its own label, to carry the error class; other rows pass null
    // and rely on the subtitle text.
    if (row.alarming) {
      value = Gtk::make_managed<Gtk::Label>(row.value);
      value->set_xalign(0);
      value->get_style_context()->add_class("kv-tile-subtitle");
      value->get_style_context()->add_class("kv-error-text");
    }
    // The group's ends follow from the index: of three rows, 0 is first and 2 is last, while a
    // single row is both.
    auto* tile = Gtk::make_managed<AppExpressiveListTile>(
        AppExpressiveListTile::Params{.title = row.title,
                                      .subtitle = row.value,
                                      .subtitleContent = value,
                                      .trailing = row.tap ? &forwardArrow(arrowSize) : nullptr,
                                      .onTap = row.tap,
                                      .isFirst = i == 0,
                                      .isLast = i + 1 == rows.size()});
    group->pack_start(*tile, false, false);
    // Appends without clearing, so a caller that keeps the vector between builds must empty it
    // first, for instance in recordCleared().
    if (tiles != nullptr) tiles->push_back(tile);
  }
  return *group;
}

Gtk::Button& RecordDetailFrame::actionButton(const char* iconName, const Glib::ustring& text, const char* styleClass) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* image = Gtk::make_managed<Gtk::Image>(iconName, Gtk::ICON_SIZE_BUTTON);
  markDecorative(*image);
  box->pack_start(*image, false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  button->add(*box);
  button->get_style_context()->add_class(styleClass);
  // The button's child is a box, not a plain label, so the name is set explicitly.
  setAccessibleName(*button, text);
  return *button;
}

// Remembers one button per build: a second call would replace the pointer that rebuild() uses for
// focus and handover.
Gtk::Button& RecordDetailFrame::deleteAction(std::function<void()> onClick) {
  delete_ = &actionButton("user-trash-symbolic", "Удалить", "kv-text-button");
  delete_->get_style_context()->add_class("kv-danger");
  delete_->signal_clicked().connect(std::move(onClick));
  return *delete_;
}

Gtk::Button& RecordDetailFrame::editAction(std::function<void()> onClick) {
  edit_ = &actionButton("document-edit-symbolic", "Редактировать", "kv-filled-button");
  edit_->signal_clicked().connect(std::move(onClick));
  return *edit_;
}

Gtk::Box& RecordDetailFrame::actionRow(std::initializer_list<Gtk::Widget*> buttons) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_halign(Gtk::ALIGN_END);
  for (Gtk::Widget* button : buttons) row->pack_start(*button, false, false);
  return *row;
}

Gtk::Label& RecordDetailFrame::heading(const Glib::ustring& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->get_style_context()->add_class("kv-section-heading");
  return *label;
}

void RecordDetailFrame::confirmDelete(RecordDeletion deletion) {
  // Taken now: the toast and the list's reload do not need this view, which
  // the delete may take away.
  const auto snackBar = container_.read(snackBarServiceProvider);
  // Captures copies and not `this`, so the answer can still be handled after the view is gone.
  auto answered = [snackBar, deleted = list_.deleted, id = recordId_, deletedToast = deletion.deletedToast,
                   failedToast = deletion.failedToast, reloadOnFailure = deletion.reloadOnFailure](bool done) {
    if (done) {
      snackBar->showSuccess(deletedToast);
    } else {
      snackBar->showError(failedToast);
    }
    // Comes after the toast. With done = false and reloadOnFailure = true the list still reloads;
    // an empty `deleted` is skipped.
    if ((done || reloadOnFailure) && deleted) deleted(id);
  };
  ConfirmDialog::show(dialog_, overlay(), std::make_unique<ConfirmDialog>(deletion.title, deletion.text, "Удалить"),
                      {.work = std::move(deletion.remove),
                       .answered = std::move(answered),
                       .dismissOnClickOutside = false});
}

}  // namespace klemvora
