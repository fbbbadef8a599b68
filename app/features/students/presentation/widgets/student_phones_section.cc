/*
 * Builds the phone list of a student's page from its own copy of the student and runs the add,
 * edit, delete, copy and call actions behind it. The rows are not patched in place: a successful
 * write invalidates the student's stream, and the page then builds a new section. Dialog handlers
 * can therefore outlive the section that opened them, so they capture the page's dialog handle,
 * the provider container and copied ids instead of `this`. Adding and editing share one form, and
 * whether a phone was passed in decides which write runs.
 */
#include "features/students/presentation/widgets/student_phones_section.h"

#include <exception>
#include <memory>
#include <utility>

#include "app/routing/app_router.h"
#include "core/di/method_channels_provider.h"
#include "core/presentation/input_formatter_binding.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/action_menu.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/confirm_dialog.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "core/utils/text.h"
#include "features/students/data/student_repository.h"
#include "features/students/domain/student_form_validator.h"
#include "features/students/domain/student_texts.h"
#include "features/students/presentation/controllers/student_controller.h"
#include "platform/url_opener.h"

namespace klemvora {
namespace {

constexpr const char* kCopiedMessage = "Номер скопирован в буфер обмена";
// Shown by makeCall in two cases: no method channels can be read, or canLaunch answers no.
constexpr const char* kCallsUnsupportedMessage = "Звонки не поддерживаются на этом устройстве";
constexpr const char* kPhoneDeletedMessage = "Номер успешно удален";
constexpr const char* kPhoneDeleteFailedMessage = "Не удалось удалить номер";
constexpr const char* kPhoneSaveFailedMessage = "Не удалось сохранить номер";

// The add or edit dialog of one phone; checked only on "Сохранить".
class PhoneForm : public FormScaffold {
 public:
  // The four members are references to widgets that FormScaffold makes, so the base must be built
  // first. Members are initialized in the order they are declared, not the order written here;
  // moving a declaration changes the order of the addField and addAction calls.
  explicit PhoneForm(const std::optional<StudentPhoneModel>& phone)
      : FormScaffold(phone ? "Редактировать номер" : "Добавить номер"),
        number_(addField("Номер телефона *")),
        comment_(addField("Комментарий", StudentFormValidator::kFieldMaxLength)),
        cancel_(addAction("Отмена", ActionStyle::text)),
        save_(addAction("Сохранить", ActionStyle::filled)) {
    set_size_request(400, -1);
    number_.entry().set_max_length(static_cast<int>(StudentFormValidator::kPhoneMaxLength));
    number_.entry().set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
    attachInputFilter(number_.entry(), &StudentFormValidator::acceptsPhoneInput);
    comment_.entry().set_max_length(static_cast<int>(StudentFormValidator::kFieldMaxLength));
    // Without a phone both entries stay empty, which is the add case.
    if (phone) {
      number_.entry().set_text(phone->number);
      comment_.entry().set_text(phone->comment);
    }
  }

  // Shows the messages; true when both fields pass.
  bool validate() {
    // Both errors are set before either is tested, so two bad fields show two messages after one
    // press. An empty error text counts as a pass.
    number_.setError(StudentFormValidator::validatePhone(number_.entry().get_text().raw()));
    comment_.setError(StudentFormValidator::validateField(comment_.entry().get_text().raw(), false));
    return number_.error().empty() && comment_.error().empty();
  }
  // The copy into std::string is needed: get_text() returns a temporary, and a trimmed view into
  // it would dangle after the statement. The validators get the untrimmed text, while callers get
  // the trimmed one, so " 123 " is handed on as "123".
  [[nodiscard]] std::string number() const { return std::string(text::trim(number_.entry().get_text().raw())); }
  [[nodiscard]] std::string comment() const { return std::string(text::trim(comment_.entry().get_text().raw())); }

  FormField& number_;
  FormField& comment_;
  Gtk::Button& cancel_;
  Gtk::Button& save_;
};

}  // namespace

// The student is copied, but `dialog` is kept as a reference, so the handle must outlive the
// section.
StudentPhonesSection::StudentPhonesSection(ScreenContext context, const StudentModel& student, DialogHandle& dialog)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), context_(context), student_(student), dialog_(dialog) {
  auto* heading = Gtk::make_managed<Gtk::Label>("Контактные телефоны");
  heading->set_xalign(0);
  heading->get_style_context()->add_class("kv-section-heading");
  pack_start(*heading, false, false, 8);
  if (student_.phones.empty()) {
    auto* none = Gtk::make_managed<Gtk::Label>("Номера не указаны");
    none->set_xalign(0);
    none->get_style_context()->add_class("kv-placeholder");
    pack_start(*none, false, false, 4);
  }
  for (std::size_t i = 0; i < student_.phones.size(); ++i) {
    // Each menu callback captures its own copy of the phone, so none depends on the loop variable
    // or on an index into the list.
    const StudentPhoneModel phone = student_.phones[i];
    auto* menu = Gtk::make_managed<ActionMenu>("Действия с номером");
    // All the menus carry the same label; the number as description lets a screen reader tell them
    // apart.
    if (auto accessible = menu->get_accessible()) accessible->set_description(phone.number);
    menu->addItem("edit-copy-symbolic", "Скопировать", false, [this, phone] { copyToClipboard(phone.number); });
    // "Позвонить" joins once the desktop says it can open the number's link.
    Gtk::Button& call = menu->addItem("call-start-symbolic", "Позвонить", false, [this, phone] { makeCall(phone.number); });
    // Hiding alone is not enough, since a later show_all() on a parent would reveal the button
    // before the desktop has answered. An explicit show() still works.
    call.set_no_show_all(true);
    call.hide();
    menu->addItem("document-edit-symbolic", "Редактировать", false, [this, phone] { showPhoneForm(phone); });
    menu->addItem("edit-delete-symbolic", "Удалить", true, [this, phone] { confirmDeletePhone(phone); });
    // A failed read is only logged and leaves the pointer null. The row is still built, with
    // "Позвонить" hidden.
    MethodChannels* channels = nullptr;
    try {
      channels = context_.container.read(methodChannelsProvider);
    } catch (const std::exception& e) {
      g_debug("no url opener: %s", e.what());
    }
    if (channels != nullptr) {
      // The answer may arrive after the section is gone, when `call` refers to a destroyed button.
      // The token is captured by value and tested before the button is touched.
      const AliveToken alive = life_.token();
      UrlOpener(*channels).canLaunch(student_texts::telUri(phone.number),
                                     [alive, &call](bool ok, std::optional<ChannelError>) {
                                       if (alive && ok) call.show();
                                     });
    }
    // The pointers in menus_ own nothing: the widgets are managed by their containers. One push
    // per pass keeps menus_[i] matched to student_.phones[i].
    menus_.push_back(menu);
    // With three phones, i = 0 is first and i = 2 is last (2 + 1 == 3); a single phone is both at
    // once.
    pack_start(*Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
                   .title = phone.number,
                   .subtitle = phone.comment,
                   .trailing = menu,
                   .isFirst = i == 0,
                   .isLast = i + 1 == student_.phones.size()}),
               false, false);
  }
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  box->pack_start(*Gtk::make_managed<Gtk::Image>("list-add-symbolic", Gtk::ICON_SIZE_BUTTON), false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>("Добавить номер телефона"), false, false);
  add_.add(*box);
  add_.get_style_context()->add_class("kv-text-button");
  add_.set_halign(Gtk::ALIGN_END);
  add_.signal_clicked().connect([this] { showPhoneForm(std::nullopt); });
  pack_start(add_, false, false, 4);
  show_all();
}

StudentPhonesSection::~StudentPhonesSection() = default;

void StudentPhonesSection::showPhoneForm(const std::optional<StudentPhoneModel>& phone) {
  auto form = std::make_unique<PhoneForm>(phone);
  // Taken before the form is moved into show(), because the options in the same call still need
  // its entry and its save button.
  PhoneForm* built = form.get();
  PhoneForm& shown = dialog_.show(context_.container.read(rootNavigatorKeyProvider)->overlay, std::move(form),
                                  {.title = phone ? "Редактировать номер" : "Добавить номер",
                                   .dismissal = {.onEscape = true},
                                                                .initialFocus = &built->number_.entry(),
                                   .defaultWidget = &built->save_});
  // The handlers hold the page's dialog handle and scope, not this section:
  // the section is built again whenever the student changes.
  DialogHandle& dialog = dialog_;
  // Capturing a local reference by reference binds the handler to the object it names, so `dialog`
  // and `container` stay usable after this method returns, for as long as the page keeps those
  // objects.
  ProviderContainer& container = context_.container;
  shown.cancel_.signal_clicked().connect([&dialog] { dialog.close(); });
  shown.save_.signal_clicked().connect([&dialog, &container, &shown, phone, studentId = student_.id] {
    // A failed check leaves the dialog open with its messages and the typed text.
    if (!shown.validate()) return;
    // Both texts are copied out before the close, because the entries belong to the form that the
    // dialog owns.
    const std::string number = shown.number();
    const std::string comment = shown.comment();
    dialog.close();
    const std::shared_ptr<StudentRepository> repository = container.read(studentRepositoryProvider);
    if (!repository) return;
    try {
      // An edit is addressed by the phone's own id; a new number needs the student's id instead.
      if (phone) {
        repository->updateStudentPhone(phone->id, number, comment);
      } else {
        repository->addStudentPhone(studentId, number, comment);
      }
    } catch (const std::exception& e) {
      // The dialog is gone: the number must not vanish without a word.
      g_warning("saving a phone failed: %s", e.what());
      container.read(snackBarServiceProvider)->showError(kPhoneSaveFailedMessage);
      return;
    }
    // Reached only after a successful write, since the failure path returns above; this is what
    // brings the new number onto the page.
    container.invalidate(studentStreamByIdProvider(studentId));
  });
}

// The confirm callback may run after this section has been replaced, so it takes copies of the two
// ids and the container, not `this` or `phone`.
void StudentPhonesSection::confirmDeletePhone(const StudentPhoneModel& phone) {
  ProviderContainer& container = context_.container;
  const std::string studentId = student_.id;
  ConfirmDialog::show(dialog_, container.read(rootNavigatorKeyProvider)->overlay, "Удалить номер?",
                      student_texts::deletePhoneText(student_.gender, phone.number), "Удалить",
                      [&container, studentId, phoneId = phone.id] {
                        const std::shared_ptr<StudentRepository> repository = container.read(studentRepositoryProvider);
                        if (!repository) return;
                        try {
                          repository->deleteStudentPhone(phoneId);
                        } catch (const std::exception& e) {
                          g_warning("deleting a phone failed: %s", e.what());
                          container.read(snackBarServiceProvider)->showError(kPhoneDeleteFailedMessage);
                          // Returning here skips both the success message and the invalidation, so
                          // a failed delete leaves the list as it was.
                          return;
                        }
                        container.read(snackBarServiceProvider)->showSuccess(kPhoneDeletedMessage);
                        container.invalidate(studentStreamByIdProvider(studentId));
                      });
}

// The number is copied exactly as stored; only makeCall turns it into a link.
void StudentPhonesSection::copyToClipboard(const std::string& number) {
  Gtk::Clipboard::get()->set_text(number);
  context_.container.read(snackBarServiceProvider)->showDefault(kCopiedMessage);
}

// Asks canLaunch again at the press instead of relying on the answer that revealed the button. The
// answer comes through a callback, which captures the channels pointer, the link and a shared
// pointer to the snack bar service, so it needs nothing from the section.
void StudentPhonesSection::makeCall(const std::string& number) {
  const std::shared_ptr<SnackBarService> toasts = context_.container.read(snackBarServiceProvider);
  MethodChannels* channels = nullptr;
  try {
    channels = context_.container.read(methodChannelsProvider);
  } catch (const std::exception& e) {
    g_debug("no url opener: %s", e.what());
  }
  if (channels == nullptr) {
    toasts->showError(kCallsUnsupportedMessage);
    return;
  }
  const std::string uri = student_texts::telUri(number);
  UrlOpener(*channels).canLaunch(uri, [channels, toasts, uri](bool ok, std::optional<ChannelError>) {
    if (!ok) {
      toasts->showError(kCallsUnsupportedMessage);
      return;
    }
    UrlOpener(*channels).launch(uri, [](bool, std::optional<ChannelError>) {});
  });
}

}  // namespace klemvora
