#pragma once

// The page of one record, beside its list or on a page of its own (a
// student, a class, a visit, a ticket, a template, a ledger row):
//  - the header, with the back button on a page of its own, over one
//    scroller holding the centred column at the detail margins;
//  - the record followed live through its stream, shown as a spinner while
//    it loads, the failed text, the not-found text, or the record's own
//    rows, links and actions (the view's showRecord);
//  - built again later, once for a burst of changes: a change may come from
//    a button of the content being replaced, whose handler returns first;
//  - "Удалить" asks first, and deletes with the question on screen and busy
//    (ConfirmDialog), then the toast tells what happened and the list
//    reloads.
//
// A view derives from RecordDetailView<Model>, gives its texts, and starts
// following its record with watch() at the end of its constructor.

#include <gtkmm.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/layouts/centered_column.h"
#include "core/presentation/layouts/paged_list_detail.h"
#include "platform/lifeline.h"
#include "platform/providers/async_value.h"
#include "platform/providers/container.h"

namespace klemvora {

class PageHeader;

// What a record's page says and how it is laid out.
struct RecordDetailTexts {
  // The scroller's name on the accessibility bus ("Карточка студента").
  Glib::ustring name{};
  // The stream failed ("Ошибка загрузки").
  Glib::ustring failedText{};
  // No record has the id ("Абонемент не найден").
  Glib::ustring notFoundText{};
  // The header reads the not-found text too; else it is empty then.
  bool notFoundTitled = false;
  // The state texts stand this far under the header; 0 centres them in the view.
  int stateTop = 0;
  // The scroller scrolls even when the content fits.
  bool alwaysScrollable = false;
  // Room under the content at the end of the view.
  int bottomRoom = 24;
};

// A row of the record's group of tiles: its label over its value; one with
// a tap leads somewhere and shows the forward arrow.
struct RecordRow {
  Glib::ustring title;
  Glib::ustring value{};
  std::function<void()> tap{};
  // The value in the error colour (a negative balance).
  bool alarming = false;
};

// The delete that "Удалить" asks about.
struct RecordDeletion {
  Glib::ustring title;
  Glib::ustring text;
  // Runs with the question busy on screen; true once the record is deleted.
  std::function<bool()> remove;
  Glib::ustring deletedToast;
  Glib::ustring failedToast;
  // The list reloads (and the selection clears) after a failure too.
  bool reloadOnFailure = false;
};

class RecordDetailFrame : public Gtk::Box {
 public:
  ~RecordDetailFrame() override;

  [[nodiscard]] const std::string& recordId() const { return recordId_; }
  [[nodiscard]] PageHeader& header() { return *header_; }
  [[nodiscard]] Gtk::ScrolledWindow& scroller() { return scroller_; }
  // While a record offering them is shown, else null.
  [[nodiscard]] Gtk::Button* deleteButton() const { return delete_; }
  [[nodiscard]] Gtk::Button* editButton() const { return edit_; }
  // The edit sheet or the delete question, while one is open.
  [[nodiscard]] DialogHandle& dialog() { return dialog_; }

  // A button with an icon before its label, named by it.
  static Gtk::Button& actionButton(const char* iconName, const Glib::ustring& text, const char* styleClass);

 protected:
  enum class RecordState { loading, failed, missing, shown };

  RecordDetailFrame(ProviderContainer& container, std::string recordId, ListDetailContext list,
                    RecordDetailTexts texts);

  [[nodiscard]] ProviderContainer& container() { return container_; }
  [[nodiscard]] const ListDetailContext& list() const { return list_; }
  [[nodiscard]] AppOverlayHost* overlay();
  // The record's own part, emptied on every build.
  [[nodiscard]] Gtk::Box& content() { return content_; }
  // A part of the view's own under the record's, built by rebuildParts().
  void addPart(Gtk::Widget& part);

  // The header's title, also the view's name on the accessibility bus.
  void setTitle(const Glib::ustring& title);
  // A group of read-only tiles; the tiles built go to `tiles` when given.
  Gtk::Box& rowGroup(const std::vector<RecordRow>& rows, int arrowSize = 16,
                     std::vector<Gtk::Widget*>* tiles = nullptr);
  // "Удалить" in the error colour and "Редактировать", remembered for
  // deleteButton() and editButton().
  Gtk::Button& deleteAction(std::function<void()> onClick);
  Gtk::Button& editAction(std::function<void()> onClick);
  // Buttons side by side at the end of the line, in the order given.
  static Gtk::Box& actionRow(std::initializer_list<Gtk::Widget*> buttons);
  static Gtk::Label& heading(const Glib::ustring& text);
  // Asks the question of `deletion` and deletes with it busy on screen;
  // then the toast, and on a delete the list reloads, its selection clears
  // and a page of its own closes (the list's `deleted`).
  void confirmDelete(RecordDeletion deletion);

  void scheduleRebuild();
  // Builds the view's own parts again, later, leaving the record's part
  // (and the focus on its actions) as it stands; a pending scheduleRebuild()
  // builds both.
  void schedulePartsRebuild();
  // Builds the content now: the record's part, then the view's own parts.
  void rebuild();

 private:
  [[nodiscard]] virtual RecordState state() const = 0;
  virtual void showCurrentRecord() = 0;
  // Forgets what the view kept of the content being replaced.
  virtual void recordCleared() {}
  virtual void rebuildParts() {}
  void showStateText(const Glib::ustring& text, const char* styleClass);

  ProviderContainer& container_;
  std::string recordId_;
  ListDetailContext list_;
  RecordDetailTexts texts_;
  PageHeader* header_ = nullptr;
  Gtk::ScrolledWindow scroller_;
  CenteredColumn column_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Button* delete_ = nullptr;
  Gtk::Button* edit_ = nullptr;
  DialogHandle dialog_;
  bool rebuildPending_ = false;
  // The pending build includes the record's part.
  bool recordStale_ = false;
  Lifeline life_;
};

// Whether a model's == compares everything its page shows, so the page can
// tell a record brought back unchanged and keep its actions (and the focus
// on one of them). Not so for a student (equal by id) nor a visit (its
// student by presence alone): their pages build again on every value.
template <class Model>
inline constexpr bool kRecordEqualityIsFieldwise = false;

template <class Model>
class RecordDetailView : public RecordDetailFrame {
 public:
  using Value = AsyncValue<std::optional<Model>>;

  ~RecordDetailView() override { stream_.cancel(); }

 protected:
  using RecordDetailFrame::RecordDetailFrame;

  // Follows the record's stream and builds at once. Called at the end of
  // the view's constructor: its showRecord() is ready only then.
  template <class Provider>
  void watch(const Provider& stream) {
    stream_ = container().listen(
        stream,
        [this](const Value& value) {
          // A stream may answer again with the record unchanged (another
          // row of its table changed): nothing on show differs then.
          const bool alike = showsAlike(value_, value);
          value_ = value;
          if (!alike) scheduleRebuild();
        },
        {.fireImmediately = true});
    rebuild();
  }

  [[nodiscard]] const Value& value() const { return value_; }
  // The record's part: rows, links and actions.
  virtual void showRecord(const Model& record) = 0;

 private:
  [[nodiscard]] RecordState state() const final {
    if (value_.hasError()) return RecordState::failed;
    if (!value_.hasValue()) return RecordState::loading;
    return value_.value() ? RecordState::shown : RecordState::missing;
  }
  void showCurrentRecord() final { showRecord(*value_.value()); }
  [[nodiscard]] static bool showsAlike(const Value& shown, const Value& next) {
    if constexpr (kRecordEqualityIsFieldwise<Model>) {
      return !shown.hasError() && !next.hasError() && shown.hasValue() && next.hasValue() &&
             shown.value() == next.value();
    } else {
      return false;
    }
  }

  Value value_ = Value::loading();
  Subscription stream_;
};

}  // namespace klemvora
