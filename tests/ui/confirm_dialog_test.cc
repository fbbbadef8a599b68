// The question before a destructive action: a plain one closes before its
// action runs; one with work (a delete) stays on screen and busy while the
// work runs, refuses every way of closing it and a second press meanwhile,
// and then tells the outcome.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/presentation/app_overlay_host.h"
#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/confirm_dialog.h"
#include "core/theme/app_theme.h"
#include "ui/app_fixture.h"
#include "ui/ui_support.h"

namespace klemvora {
namespace {

using testing::clickOutside;
using testing::pressEscape;
using testing::settle;

class ConfirmDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppTheme::apply(Brightness::light);
    host_.setContent(page_);
    page_.pack_start(opener_, false, false);
    window_.set_default_size(800, 600);
    window_.add(host_);
    window_.show_all();
    ASSERT_TRUE(testing::runUntil([this] { return host_.get_allocated_width() == 800; }));
  }
  void TearDown() override {
    handle_.reset();
    settle();
    window_.remove();
  }

  ConfirmDialog& ask(ConfirmDialog::Options options) {
    ConfirmDialog& dialog = ConfirmDialog::show(
        *handle_, &host_, std::make_unique<ConfirmDialog>("Удалить запись?", "Запись будет удалена.", "Удалить"),
        std::move(options));
    settle();
    return dialog;
  }
  [[nodiscard]] bool shown() const { return handle_ && handle_->shown(); }

  Gtk::Window window_;
  AppOverlayHost host_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button opener_{"Открыть"};
  std::optional<DialogHandle> handle_{std::in_place};
};

// A plain question: Escape and "Отмена" close it, a click outside only when
// allowed; "Удалить" closes it before its action runs.
TEST_F(ConfirmDialogTest, APlainQuestionClosesBeforeItsActionRuns) {
  ConfirmDialog& stays = ask({.dismissOnClickOutside = false});
  clickOutside(stays);
  settle();
  EXPECT_TRUE(shown()) << "a click outside is off";
  pressEscape(window_);
  settle();
  EXPECT_FALSE(shown());

  clickOutside(ask({}));
  settle();
  EXPECT_FALSE(shown());

  ask({}).cancelButton().clicked();
  settle();
  EXPECT_FALSE(shown());

  std::vector<bool> shownWhenRun;
  ask({.onConfirm = [&] { shownWhenRun.push_back(shown()); }}).confirmButton().clicked();
  settle();
  EXPECT_EQ(shownWhenRun, std::vector<bool>{false});
}

// While the work runs the dialog is busy on screen: a spinner in the action,
// both buttons off, and neither Escape, a click outside, "Отмена" nor a
// second press does anything. Then it closes and the outcome is told once.
TEST_F(ConfirmDialogTest, BusyWhileItsWorkRunsAndRunsItOnce) {
  int runs = 0;
  std::vector<bool> outcomes;
  ConfirmDialog* dialog = nullptr;
  dialog = &ask({.work =
                     [&] {
                       ++runs;
                       EXPECT_TRUE(dialog->busy());
                       EXPECT_FALSE(dialog->confirmButton().get_sensitive());
                       EXPECT_FALSE(dialog->cancelButton().get_sensitive());
                       auto* spinner = testing::findWidget(dialog->confirmButton(), [](Gtk::Widget& w) {
                         return dynamic_cast<Gtk::Spinner*>(&w) != nullptr && w.get_mapped();
                       });
                       EXPECT_NE(spinner, nullptr) << "the spinner stands in the action's place";
                       // Everything a user can do to it meanwhile, each handled in full.
                       pressEscape(window_);
                       clickOutside(*dialog);
                       dialog->cancelButton().clicked();
                       dialog->confirmButton().clicked();
                       settle();
                       EXPECT_TRUE(shown()) << "nothing closes it while it works";
                       return true;
                     },
                 .answered = [&](bool done) { outcomes.push_back(done); },
                 .dismissOnClickOutside = false});
  dialog->confirmButton().clicked();
  EXPECT_TRUE(dialog->busy()) << "busy at once, before the work";
  dialog->confirmButton().clicked();
  settle();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(outcomes, std::vector<bool>{true});
  EXPECT_FALSE(shown());
}

struct Failure {
  std::string name;
  bool raises;
  bool keepOpen;
};

class ConfirmDialogFailure : public ConfirmDialogTest, public ::testing::WithParamInterface<Failure> {};

// A failed work (false or an exception) is told as false; the dialog closes,
// or stays idle again for another try when asked to.
TEST_P(ConfirmDialogFailure, TellsTheFailureAndClosesOrStaysIdle) {
  const Failure failure = GetParam();
  std::vector<bool> outcomes;
  ConfirmDialog& dialog = ask({.work =
                                   [&]() -> bool {
                                     if (failure.raises) throw std::runtime_error("disk gone");
                                     return false;
                                   },
                               .answered = [&](bool done) { outcomes.push_back(done); },
                               .keepOpenOnFailure = failure.keepOpen});
  dialog.confirmButton().clicked();
  settle();
  EXPECT_EQ(outcomes, std::vector<bool>{false});
  ASSERT_EQ(shown(), failure.keepOpen);
  if (failure.keepOpen) {
    EXPECT_FALSE(dialog.busy());
    EXPECT_TRUE(dialog.confirmButton().get_sensitive());
    EXPECT_TRUE(dialog.cancelButton().get_sensitive());
    pressEscape(window_);
    settle();
    EXPECT_FALSE(shown()) << "idle again, Escape closes it";
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, ConfirmDialogFailure,
                         ::testing::Values(Failure{"FalseCloses", false, false}, Failure{"FalseStays", false, true},
                                           Failure{"ThrowCloses", true, false}, Failure{"ThrowStays", true, true}),
                         [](const auto& info) { return info.param.name; });

// Work that takes the dialog's owner away (the page it was asked from)
// still has its outcome told, and nothing touches the gone dialog.
TEST_F(ConfirmDialogTest, WorkThatTakesTheOwnerAwayIsStillTold) {
  std::vector<bool> outcomes;
  ConfirmDialog& dialog = ask({.work =
                                   [&] {
                                     handle_.reset();
                                     return true;
                                   },
                               .answered = [&](bool done) { outcomes.push_back(done); }});
  dialog.confirmButton().clicked();
  settle();
  EXPECT_EQ(outcomes, std::vector<bool>{true});
  EXPECT_EQ(host_.dialogCount(), 0u);
}

}  // namespace
}  // namespace klemvora
