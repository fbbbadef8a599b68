#include "features/students/presentation/widgets/student_detail_view.h"

#include <exception>
#include <memory>
#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/confirm_dialog.h"
#include "core/presentation/widgets/inline_banner.h"
#include "core/presentation/widgets/page_header.h"
#include "core/utils/date_extensions.h"
#include "features/students/data/student_repository.h"
#include "features/students/domain/student_texts.h"
#include "features/students/presentation/controllers/student_controller.h"
#include "features/students/presentation/widgets/student_form_dialog.h"
#include "features/students/presentation/widgets/student_phones_section.h"
#include "platform/scheduling.h"

namespace klemvora {
namespace {

Gtk::Label& centred(const Glib::ustring& text, const char* styleClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_valign(Gtk::ALIGN_CENTER);
  label->set_vexpand(true);
  if (styleClass != nullptr) label->get_style_context()->add_class(styleClass);
  return *label;
}

Gtk::Widget& forwardArrow() {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(20);
  // Decoration: the row's own name says where it leads.
  markDecorative(*image);
  return *image;
}

Gtk::Button& iconButton(const char* iconName, const Glib::ustring& text, const char* styleClass) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  box->pack_start(*Gtk::make_managed<Gtk::Image>(iconName, Gtk::ICON_SIZE_BUTTON), false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  button->add(*box);
  button->get_style_context()->add_class(styleClass);
  if (auto accessible = button->get_accessible()) accessible->set_name(text);
  return *button;
}

}  // namespace

StudentDetailView::StudentDetailView(ScreenContext context, std::string studentId, ListDetailContext list)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      studentId_(std::move(studentId)),
      list_(std::move(list)),
      column_(CenteredColumn::detailsPadding()) {
  get_style_context()->add_class("kv-page");
  header_ = Gtk::make_managed<PageHeader>("", list_.back);
  pack_start(*header_, false, false);
  content_.set_margin_top(8);
  content_.set_margin_bottom(24);
  column_.add(content_);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  if (auto accessible = scroller_.get_accessible()) accessible->set_name("Карточка студента");
  scroller_.add(column_);
  pack_start(scroller_, true, true);
  show_all();
  stream_ = context_.container.listen(
      studentStreamByIdProvider(studentId_),
      [this](const AsyncValue<std::optional<StudentModel>>& value) {
        value_ = value;
        scheduleRebuild();
      },
      {.fireImmediately = true});
  rebuild();
}

StudentDetailView::~StudentDetailView() {
  life_.reset();
  stream_.cancel();
}

void StudentDetailView::scheduleRebuild() {
  // Later: a change may come from a button of the content being replaced.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  runSoon(life_.token(), [this] {
    rebuildPending_ = false;
    rebuild();
  });
}

void StudentDetailView::rebuild() {
  for (Gtk::Widget* child : content_.get_children()) content_.remove(*child);
  delete_ = nullptr;
  edit_ = nullptr;
  phones_ = nullptr;
  if (value_.hasError()) {
    header_->titleLabel().set_text("");
    content_.pack_start(centred("Ошибка базы данных", "kv-error-text"), true, true, 48);
  } else if (!value_.hasValue()) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(32, 32);
    spinner->start();
    content_.pack_start(*spinner, false, false, 48);
  } else if (!value_.value()) {
    header_->titleLabel().set_text("");
    content_.pack_start(centred("Студент не найден или был удален"), true, true, 48);
  } else {
    showStudent(*value_.value());
  }
  content_.show_all();
}

void StudentDetailView::showStudent(const StudentModel& student) {
  header_->titleLabel().set_text(student.fullName());
  if (auto accessible = get_accessible()) accessible->set_name(student.fullName());
  if (student.isDeleted) {
    content_.pack_start(*Gtk::make_managed<InlineBanner>(student_texts::deletedBanner(student.gender),
                                                         InlineBannerColor::error),
                        false, false);
  }

  auto* tiles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  struct Row {
    Row(Glib::ustring title, Glib::ustring value, std::function<void()> tap = {}, bool negative = false)
        : title(std::move(title)), value(std::move(value)), tap(std::move(tap)), negative(negative) {}
    Glib::ustring title;
    Glib::ustring value;
    std::function<void()> tap;
    bool negative;
  };
  std::vector<Row> rows = {
      {"UUID", student.id},
      {"Фамилия", student.lastName.value_or("Не указана")},
      {"Имя", student.firstName},
      {"Отчество", student.middleName.value_or("Не указано")},
      {"Пол", Glib::ustring(std::string(student.gender.label()))},
      {"Дата рождения", student.birthday ? DateTimeFormatter::rusDateOnly(*student.birthday) : std::string("Не указана")},
      {"На личном счете", student_texts::moneyBalance(student.moneyBalance),
       [this] { goTo("student-money-transactions"); }, student.moneyBalance.value_or(0) < 0},
      {"На бонусном счете", student_texts::bonusBalance(student.bonusBalance),
       [this] { goTo("student-bonus-transactions"); }},
  };
  if (student.referrer) {
    rows.push_back({student_texts::referrerTitle(student.referrer->gender), student.referrer->fullName(),
                    [this, id = student.referrer->id] {
                      if (list_.open) later(*this, [open = list_.open, id] { open(id); });
                    }});
  }
  rows.push_back({student_texts::addedTitle(student.gender),
                  DateTimeFormatter::rusDateTime(dates::Instant(student.createdAt))});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Row& row = rows[i];
    Gtk::Label* value = nullptr;
    if (row.negative) {
      value = Gtk::make_managed<Gtk::Label>(row.value);
      value->set_xalign(0);
      value->get_style_context()->add_class("kv-tile-subtitle");
      value->get_style_context()->add_class("kv-error-text");
    }
    tiles->pack_start(*Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
                          .title = row.title,
                          .subtitle = row.value,
                          .subtitleContent = value,
                          .trailing = row.tap ? &forwardArrow() : nullptr,
                          .onTap = row.tap,
                          .isFirst = i == 0,
                          .isLast = i + 1 == rows.size()}),
                      false, false);
  }
  content_.pack_start(*tiles, false, false);

  if (!student.isDeleted) {
    phones_ = Gtk::make_managed<StudentPhonesSection>(context_, student, dialog_);
    content_.pack_start(*phones_, false, false);
    auto* divider = Gtk::make_managed<Gtk::Box>();
    divider->get_style_context()->add_class("kv-divider");
    content_.pack_start(*divider, false, false, 4);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    buttons->set_halign(Gtk::ALIGN_END);
    delete_ = &iconButton("user-trash-symbolic", "Удалить", "kv-text-button");
    delete_->get_style_context()->add_class("kv-danger");
    edit_ = &iconButton("document-edit-symbolic", "Редактировать", "kv-filled-button");
    delete_->signal_clicked().connect([this, student] { confirmDelete(student); });
    edit_->signal_clicked().connect([this, student] { showEditForm(student); });
    buttons->pack_start(*delete_, false, false);
    buttons->pack_start(*edit_, false, false);
    content_.pack_start(*buttons, false, false);
  }

  auto* links = Gtk::make_managed<Gtk::Label>("Ссылки");
  links->set_xalign(0);
  links->get_style_context()->add_class("kv-section-heading");
  content_.pack_start(*links, false, false, 8);
  auto* linkTiles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  linkTiles->pack_start(*Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
                            .title = student_texts::ticketsLink(student.gender),
                            .trailing = &forwardArrow(),
                            .onTap = [this] { goTo("tickets"); },
                            .isFirst = true}),
                        false, false);
  linkTiles->pack_start(*Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
                            .title = "Посещенные занятия",
                            .trailing = &forwardArrow(),
                            .onTap = [this] { goTo("attendance"); },
                            .isLast = true}),
                        false, false);
  content_.pack_start(*linkTiles, false, false);
}

void StudentDetailView::goTo(const std::string& page) {
  const std::string orgId = context_.container.read(currentOrgIdProvider);
  const std::string location = organizationLocation(orgId, page) + "?studentId=" + percentEncode(studentId_);
  // A go, not a push: the linked page replaces the students pages, this one included.
  later(*this, [&router = context_.router, location] { router.go(location); });
}

void StudentDetailView::confirmDelete(const StudentModel& student) {
  ConfirmDialog::show(dialog_, context_.container.read(rootNavigatorKeyProvider)->overlay,
                      student_texts::deleteTitle(student.gender),
                      student_texts::deleteText(student.gender, student.fullName()), "Удалить",
                      [this, student] { deleteStudent(student); });
}

void StudentDetailView::deleteStudent(const StudentModel& student) {
  ProviderContainer& container = context_.container;
  const std::shared_ptr<StudentRepository> repository = container.read(studentRepositoryProvider);
  if (!repository) return;
  try {
    repository->softDelete(student.id);
    container.read(snackBarServiceProvider)->showSuccess(student_texts::deletedToast(student.gender));
  } catch (const std::exception& e) {
    g_warning("deleting a student failed: %s", e.what());
    container.read(snackBarServiceProvider)->showError(student_texts::deleteFailedToast(student.gender));
  }
  // Either way the list loads again and the selection clears.
  if (list_.deleted) list_.deleted(student.id);
}

void StudentDetailView::showEditForm(const StudentModel& student) {
  StudentFormDialog::show(dialog_, context_, student);
}

}  // namespace klemvora
