#include "features/tickets/presentation/screens/ticket_screens.h"

#include "app/routing/app_router.h"
#include "features/tickets/presentation/screens/tickets_screen.h"

namespace klemvora {
namespace {

// The page keeps its screen when its location changes within the route; a
// new location with parameters (a link followed from the page itself)
// applies them as the first build did.
class TicketsPageView final : public PageView {
 public:
  explicit TicketsPageView(std::unique_ptr<TicketsScreen> screen) : screen_(std::move(screen)) {}
  Gtk::Widget& widget() override { return *screen_; }
  void update(const Page& page) override {
    screen_->applyRoute(page.match.queryParameter("studentId"), page.match.queryParameter("ticketId"));
  }

 private:
  std::unique_ptr<TicketsScreen> screen_;
};

}  // namespace

void registerTicketScreens(Screens& screens) {
  screens.pages[routes::kTickets] = [](const Page& page, ScreenContext context) -> std::unique_ptr<PageView> {
    return std::make_unique<TicketsPageView>(std::make_unique<TicketsScreen>(
        context, page.match.queryParameter("studentId"), page.match.queryParameter("ticketId")));
  };
}

}  // namespace klemvora
